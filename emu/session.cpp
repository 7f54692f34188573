#include "session.h"

#include <cstdlib>

#include "loader.h"

namespace emu {

namespace {

// Characters that end a command word, as the command interpreter splits.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string skip_separators(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && is_separator(s[i])) i++;
    return s.substr(i);
}

// Splits off the first word; `rest` keeps what followed, separator and all.
std::string first_word(const std::string& s, std::string* rest) {
    size_t i = 0;
    while (i < s.size() && !is_separator(s[i]) && s[i] != '/') i++;
    if (rest) *rest = s.substr(i);
    return s.substr(0, i);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\x1a') break;  // end of a text file
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// The label a ":label" line or a GOTO names: its first word, 8 characters.
std::string label_key(const std::string& s) {
    std::string t = skip_separators(s);
    if (!t.empty() && t[0] == ':') t = t.substr(1);
    return upper(first_word(t, nullptr).substr(0, 8));
}

class Session {
public:
    explicit Session(SessionHost& host) : host_(host) {}

    SessionResult run(const std::string& path, const std::vector<std::string>& args) {
        SessionResult result;
        if (!load(path, path, args)) {
            host_.print("Batch file missing\r\n");
            host_.report(path, 0, "cannot read the batch file");
            return result;
        }
        while (next_ < lines_.size()) {
            size_t number = next_ + 1;
            std::string text = expand(lines_[next_++]);
            if (!line(text, int(number))) {
                result.stopped = stopped_;
                break;
            }
        }
        result.exit_code = errorlevel_;
        return result;
    }

private:
    // `name`: the batch file as the command named it, for %0.
    bool load(const std::string& path, const std::string& name, const std::vector<std::string>& args) {
        std::string text;
        if (!host_.read_batch(path, &text)) return false;
        batch_ = path;
        lines_ = split_lines(text);
        next_ = 0;
        params_.assign(1, name);
        params_.insert(params_.end(), args.begin(), args.end());
        return true;
    }

    // %0 to %9 and %%; any other percent sign stays.
    std::string expand(const std::string& s) const {
        std::string out;
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] == '%' && i + 1 < s.size()) {
                char c = s[i + 1];
                if (c == '%') {
                    out.push_back('%');
                    i++;
                    continue;
                }
                if (c >= '0' && c <= '9') {
                    size_t n = size_t(c - '0');
                    if (n < params_.size()) out += params_[n];
                    i++;
                    continue;
                }
            }
            out.push_back(s[i]);
        }
        return out;
    }

    // One line of the file. False ends the batch.
    bool line(std::string text, int number) {
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
        bool quiet = false;
        while (i < text.size() && text[i] == '@') {
            quiet = true;
            i++;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
        }
        text = text.substr(i);
        if (text.empty() || text[0] == ':') return true;
        if (echo_ && !quiet) host_.print("\r\n" + host_.prompt() + text + "\r\n");
        return command(text, number);
    }

    void cannot_run(int number, const std::string& what) {
        host_.print("Bad command or file name\r\n");
        host_.report(batch_, number, what);
    }

    bool command(const std::string& text, int number) {
        std::string rest;
        std::string word = first_word(text, &rest);
        std::string name = upper(word);
        if (name.compare(0, 5, "ECHO.") == 0) {
            host_.print(text.substr(5) + "\r\n");
            return true;
        }
        if (name == "REM") return true;
        if (name == "ECHO") return echo(rest);
        if (name == "PAUSE") {
            host_.print("Press any key to continue . . .");
            if (!host_.wait_key()) return stop();
            host_.print("\r\n");
            return true;
        }
        if (name == "GOTO") return go_to(rest, number);
        if (name == "IF") return if_command(rest, number);
        return program(word, rest, number);
    }

    bool echo(const std::string& rest) {
        std::string arg = skip_separators(rest);
        if (arg.empty()) {
            host_.print(echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
        } else if (upper(arg) == "ON" || upper(arg) == "OFF") {
            echo_ = upper(arg) == "ON";
        } else {
            host_.print(rest.substr(1) + "\r\n");
        }
        return true;
    }

    bool go_to(const std::string& rest, int number) {
        std::string want = label_key(rest);
        for (size_t i = 0; i < lines_.size(); i++) {
            std::string l = skip_separators(lines_[i]);
            if (!l.empty() && l[0] == ':' && !want.empty() && label_key(l) == want) {
                next_ = i + 1;
                return true;
            }
        }
        host_.print("Label not found\r\n");
        host_.report(batch_, number, "Label not found: " + skip_separators(rest));
        return false;
    }

    // IF [NOT] ERRORLEVEL n command
    bool if_command(const std::string& rest, int number) {
        std::string s = skip_separators(rest), after;
        bool negate = false;
        if (upper(first_word(s, &after)) == "NOT") {
            negate = true;
            s = skip_separators(after);
        }
        std::string n;
        bool ok = upper(first_word(s, &after)) == "ERRORLEVEL";
        if (ok) {
            n = first_word(skip_separators(after), &after);
            ok = !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos &&
                 std::atoi(n.c_str()) <= 255;
        }
        std::string then = skip_separators(after);
        if (!ok || then.empty()) {
            host_.print("Syntax error\r\n");
            host_.report(batch_, number, "Syntax error: IF" + rest);
            return true;
        }
        bool holds = errorlevel_ >= std::atoi(n.c_str());
        if (holds == negate) return true;
        return command(then, number);
    }

    bool program(const std::string& word, const std::string& rest, int number) {
        std::string path = host_.find(word);
        if (path.empty()) {
            cannot_run(number, "Bad command or file name: " + word);
            return true;
        }
        ProgramKind kind = kind_by_name(path);
        if (kind == ProgramKind::Other) {
            cannot_run(number, "Bad command or file name: " + word);
            return true;
        }
        if (kind == ProgramKind::Batch) {
            // Another batch file takes over, as without CALL.
            std::vector<std::string> args;
            size_t i = 0;
            while (i < rest.size()) {
                while (i < rest.size() && is_separator(rest[i])) i++;
                size_t start = i;
                while (i < rest.size() && !is_separator(rest[i])) i++;
                if (i > start) args.push_back(rest.substr(start, i - start));
            }
            if (!load(path, word, args)) cannot_run(number, "cannot read " + path);
            return true;
        }
        SessionHost::Run r = host_.run(path, rest);
        switch (r.kind) {
            case SessionHost::Run::Ended:
                errorlevel_ = r.exit_code;
                return true;
            case SessionHost::Run::CannotRun:
                cannot_run(number, word + ": " + r.why);
                return true;
            case SessionHost::Run::Stop:
                break;
        }
        return stop();
    }

    bool stop() {
        stopped_ = true;
        return false;
    }

    SessionHost& host_;
    std::string batch_;
    std::vector<std::string> lines_;
    std::vector<std::string> params_;
    size_t next_ = 0;
    bool echo_ = true;
    bool stopped_ = false;
    int errorlevel_ = 0;
};

}  // namespace

SessionResult run_session(SessionHost& host, const std::string& path, const std::vector<std::string>& args) {
    return Session(host).run(path, args);
}

}  // namespace emu
