#include "dosrun/session.h"

#include <cstdio>
#include <cstdlib>

#include "emu/dos/dos.h"
#include "emu/dos/loader.h"

namespace emu {

namespace {

constexpr uint8_t kAttrDirectory = 0x10;
constexpr size_t kMaxLine = 127;  // characters of a typed command line

// Characters that end a command word, as the command interpreter splits.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

std::string skip_separators(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && is_separator(s[i]))
        i++;
    return s.substr(i);
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Splits off the first word; `rest` keeps what followed, separator and all.
std::string first_word(const std::string& s, std::string* rest) {
    size_t i = 0;
    while (i < s.size() && !is_separator(s[i]) && s[i] != '/')
        i++;
    if (rest)
        *rest = s.substr(i);
    return s.substr(0, i);
}

// The words of an argument list; "/X" switches are words of their own.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_separator(s[i]))
            i++;
        size_t start = i;
        if (i < s.size() && s[i] == '/')
            i++;
        while (i < s.size() && !is_separator(s[i]) && s[i] != '/')
            i++;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\x1a')
            break;  // end of a text file
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// The label a ":label" line or a GOTO names: its first word, 8 characters.
std::string label_key(const std::string& s) {
    std::string t = skip_separators(s);
    if (!t.empty() && t[0] == ':')
        t = t.substr(1);
    return upper(first_word(t, nullptr).substr(0, 8));
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "C:\DIR\*.TXT" -> "C:\DIR\" and "*.TXT".
void split_path(const std::string& p, std::string* dir, std::string* name) {
    size_t cut = p.find_last_of("\\:");
    *dir = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    *name = p.substr(cut == std::string::npos ? 0 : cut + 1);
}

// A name from the 11 characters of an FCB (fcb_name, emu/dos/dos.h).
std::string from_fcb(const std::string& f) {
    std::string name = trim(f.substr(0, 8)), ext = trim(f.substr(8, 3));
    return ext.empty() ? name : name + "." + ext;
}
// The name a wildcard target such as "*.BAK" gives `source`, as DOS's REN and COPY make it.
std::string apply_template(const std::string& tpl, const std::string& source) {
    std::string t = fcb_name(tpl), s = fcb_name(source);
    for (size_t i = 0; i < 11; i++)
        if (t[i] == '?')
            t[i] = s[i];
    return from_fcb(t);
}

bool is_device(const std::string& path) {
    std::string dir, name;
    split_path(path, &dir, &name);
    name = upper(name.substr(0, name.find('.')));
    static const char* const kDevices[] = {"CON",  "PRN",  "NUL",  "AUX",  "LPT1", "LPT2",
                                           "LPT3", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
    for (const char* d : kDevices)
        if (name == d)
            return true;
    return false;
}

class Interpreter {
public:
    explicit Interpreter(SessionHost& host) : host_(host) { env_ = host_.environment(); }

    SessionResult batch(const std::string& path, const std::vector<std::string>& args, const std::string& typed) {
        if (!load(path, typed.empty() ? path : typed, args, false)) {
            host_.print("Batch file missing\r\n");
            host_.report(path, 0, "cannot read the batch file");
        } else {
            run_batches();
        }
        return result();
    }

    SessionResult prompt() {
        while (!stopped_ && !exited_) {
            host_.print("\r\n" + host_.prompt());
            std::string line;
            if (!read_line(&line)) {
                stopped_ = true;
                break;
            }
            execute(line, 0);
            run_batches();
        }
        return result();
    }

private:
    struct Batch {
        std::string path;
        std::vector<std::string> lines;
        std::vector<std::string> params;  // %0 to %9
        size_t next = 0;
    };

    SessionResult result() const {
        SessionResult r;
        r.exit_code = errorlevel_;
        r.stopped = stopped_;
        r.exited = exited_;
        return r;
    }

    // `name`: the batch file as the command named it, for %0. `call`: it
    // comes back to the batch file that called it.
    bool load(const std::string& path, const std::string& name, const std::vector<std::string>& args, bool call) {
        Batch b;
        std::string text;
        if (!host_.read_batch(path, &text))
            return false;
        b.path = path;
        b.lines = split_lines(text);
        b.params.assign(1, name);
        b.params.insert(b.params.end(), args.begin(), args.end());
        if (stack_.empty())
            echo_ = true;  // each batch file from the prompt starts with ECHO ON
        if (!call && !stack_.empty())
            stack_.pop_back();
        stack_.push_back(b);
        return true;
    }

    void run_batches() {
        while (!stack_.empty() && !stopped_ && !exited_) {
            Batch& b = stack_.back();
            if (b.next >= b.lines.size()) {
                stack_.pop_back();
                continue;
            }
            size_t number = ++b.next;
            line(expand(b.lines[number - 1]), int(number));
            if (!host_.command_done())
                stopped_ = true;
        }
    }

    // %0 to %9, %% and %NAME%; any other percent sign stays.
    std::string expand(const std::string& s) const {
        const Batch& b = stack_.back();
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
                    if (n < b.params.size())
                        out += b.params[n];
                    i++;
                    continue;
                }
                size_t end = s.find('%', i + 1);
                if (end != std::string::npos && end > i + 1) {
                    std::string name = s.substr(i + 1, end - i - 1);
                    if (name.find_first_of(" \t") == std::string::npos) {
                        out += getenv(upper(name));
                        i = end;
                        continue;
                    }
                }
            }
            out.push_back(s[i]);
        }
        return out;
    }

    // One line of a batch file.
    void line(std::string text, int number) {
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            i++;
        bool quiet = false;
        while (i < text.size() && text[i] == '@') {
            quiet = true;
            i++;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                i++;
        }
        text = text.substr(i);
        if (text.empty() || text[0] == ':')
            return;
        if (echo_ && !quiet)
            host_.print("\r\n" + host_.prompt() + text + "\r\n");
        execute(text, number);
    }

    const std::string& batch_name() const {
        static const std::string kPrompt = "the prompt";
        return stack_.empty() ? kPrompt : stack_.back().path;
    }

    void complain(int number, const std::string& message, const std::string& what) {
        host_.print(message + "\r\n");
        if (!stack_.empty())
            host_.report(batch_name(), number, what);
    }

    void cannot_run(int number, const std::string& what) { complain(number, "Bad command or file name", what); }

    // --- Commands -----------------------------------------------------------

    using Builtin = void (Interpreter::*)(const std::string& rest, int number);
    struct Command {
        const char* name;
        Builtin run;
    };

    static const Command* builtin(const std::string& name) {
        static const Command kCommands[] = {
            {"REM", &Interpreter::rem},    {"ECHO", &Interpreter::echo},     {"PAUSE", &Interpreter::pause},
            {"GOTO", &Interpreter::go_to}, {"IF", &Interpreter::if_command}, {"CALL", &Interpreter::call},
            {"SET", &Interpreter::set},    {"PATH", &Interpreter::path},     {"VER", &Interpreter::ver},
            {"CLS", &Interpreter::cls},    {"EXIT", &Interpreter::exit},     {"DIR", &Interpreter::dir},
            {"TYPE", &Interpreter::type},  {"CD", &Interpreter::cd},         {"CHDIR", &Interpreter::cd},
            {"MD", &Interpreter::md},      {"MKDIR", &Interpreter::md},      {"RD", &Interpreter::rd},
            {"RMDIR", &Interpreter::rd},   {"DEL", &Interpreter::del},       {"ERASE", &Interpreter::del},
            {"REN", &Interpreter::ren},    {"RENAME", &Interpreter::ren},    {"COPY", &Interpreter::copy},
        };
        for (const Command& c : kCommands)
            if (name == c.name)
                return &c;
        return nullptr;
    }

    void execute(const std::string& line, int number) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            return;
        std::string text = line.substr(start);  // trailing blanks stay: ECHO shows them
        std::string rest;
        std::string word = first_word(text, &rest);
        std::string name = upper(word);
        if (name.compare(0, 5, "ECHO.") == 0) {
            host_.print(text.substr(5) + "\r\n");
            return;
        }
        // "CD\", "CD..", "MD\X", "DIR.." : the command ends where a path starts.
        for (const char* c : {"CD", "CHDIR", "MD", "MKDIR", "RD", "RMDIR", "DIR"}) {
            size_t n = std::string(c).size();
            if (name.size() > n && name.compare(0, n, c) == 0 && (name[n] == '\\' || name[n] == '.')) {
                rest = word.substr(n) + rest;
                word = word.substr(0, n);
                name = c;
                break;
            }
        }
        if (name.size() == 2 && name[1] == ':' && trim(rest).empty()) {
            if (!host_.select_drive(name[0] - 'A'))
                complain(number, "Invalid drive specification", "no drive " + name);
            return;
        }
        if (const Command* c = builtin(name))
            return (this->*c->run)(rest, number);
        program(word, rest, number);
    }

    void rem(const std::string&, int) {}

    void echo(const std::string& rest, int) {
        std::string arg = skip_separators(rest);
        if (arg.empty()) {
            host_.print(echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
        } else if (upper(trim(arg)) == "ON" || upper(trim(arg)) == "OFF") {
            echo_ = upper(trim(arg)) == "ON";
        } else {
            host_.print(rest.substr(1) + "\r\n");
        }
    }

    void pause(const std::string&, int) {
        host_.print("Press any key to continue . . .");
        SessionHost::Key k;
        if (!host_.read_key(&k)) {
            stopped_ = true;
            return;
        }
        host_.print("\r\n");
        if (k.ctrl_c) {
            host_.print("^C\r\n");
            ask_terminate();
        }
    }

    // After Ctrl-C in a batch file: Y ends every batch file, N goes on.
    void ask_terminate() {
        if (stack_.empty())
            return;
        for (;;) {
            host_.print("Terminate batch job (Y/N)? ");
            SessionHost::Key k;
            if (!host_.read_key(&k)) {
                stopped_ = true;
                return;
            }
            char c = char(toupper(k.ascii));
            if (k.ctrl_c || c == 'Y') {
                host_.print("Y\r\n");
                stack_.clear();
                return;
            }
            if (c == 'N') {
                host_.print("N\r\n");
                return;
            }
            host_.print("\r\n");
        }
    }

    void go_to(const std::string& rest, int number) {
        if (stack_.empty())
            return;
        Batch& b = stack_.back();
        std::string want = label_key(rest);
        for (size_t i = 0; i < b.lines.size(); i++) {
            std::string l = skip_separators(b.lines[i]);
            if (!l.empty() && l[0] == ':' && !want.empty() && label_key(l) == want) {
                b.next = i + 1;
                return;
            }
        }
        complain(number, "Label not found", "Label not found: " + skip_separators(rest));
        stack_.pop_back();
    }

    // IF [NOT] ERRORLEVEL n command | IF [NOT] EXIST file command | IF [NOT] a==b command
    void if_command(const std::string& rest, int number) {
        std::string s = skip_separators(rest), after;
        bool negate = false;
        if (upper(first_word(s, &after)) == "NOT") {
            negate = true;
            s = skip_separators(after);
        }
        bool ok = false, holds = false;
        std::string key = upper(first_word(s, &after));
        if (key == "ERRORLEVEL") {
            std::string n = first_word(skip_separators(after), &after);
            ok = !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos &&
                 std::atoi(n.c_str()) <= 255;
            holds = ok && errorlevel_ >= std::atoi(n.c_str());
        } else if (key == "EXIST") {
            std::string f = first_word(skip_separators(after), &after);
            std::vector<DirEntry> found;
            ok = !f.empty();
            holds = ok && host_.find_files(f, 0, &found) == 0 && !found.empty();
        } else if (size_t eq = s.find("=="); eq != std::string::npos) {
            std::string a = trim(s.substr(0, eq));
            std::string b = first_word(s.substr(eq + 2), &after);
            ok = a.find_first_of(" \t") == std::string::npos;
            holds = a == b;
        }
        std::string then = skip_separators(after);
        if (!ok || then.empty()) {
            complain(number, "Syntax error", "Syntax error: IF" + rest);
            return;
        }
        if (holds != negate)
            execute(then, number);
    }

    void call(const std::string& rest, int number) {
        std::string r;
        std::string word = first_word(skip_separators(rest), &r);
        if (word.empty())
            return;
        program(word, r, number, true);
    }

    std::string getenv(const std::string& name) const {
        for (const std::string& v : env_)
            if (upper(v.substr(0, v.find('='))) == name)
                return v.substr(v.find('=') + 1);
        return "";
    }

    bool setenv(const std::string& name, const std::string& value) {
        std::vector<std::string> env;
        for (const std::string& v : env_)
            if (upper(v.substr(0, v.find('='))) != name)
                env.push_back(v);
        if (!value.empty())
            env.push_back(name + "=" + value);
        if (!host_.set_environment(env))
            return false;
        env_ = env;
        return true;
    }

    void set(const std::string& rest, int number) {
        std::string s = trim(rest);
        if (s.empty()) {
            for (const std::string& v : env_)
                host_.print(v + "\r\n");
            return;
        }
        size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0) {
            complain(number, "Syntax error", "Syntax error: SET " + s);
            return;
        }
        if (!setenv(upper(trim(s.substr(0, eq))), s.substr(eq + 1)))
            complain(number, "Out of environment space", "Out of environment space: SET " + s);
    }

    void path(const std::string& rest, int number) {
        std::string s = trim(rest);
        if (!s.empty() && s[0] == '=')
            s = trim(s.substr(1));
        if (s.empty()) {
            std::string p = getenv("PATH");
            host_.print(p.empty() ? "No Path\r\n" : "PATH=" + p + "\r\n");
            return;
        }
        if (!setenv("PATH", s == ";" ? "" : upper(s)))
            complain(number, "Out of environment space", "Out of environment space: PATH " + s);
    }

    void ver(const std::string&, int) { host_.print("\r\nDOS Version 5.00 (the emulated PC of dosrun)\r\n"); }

    void cls(const std::string&, int) { host_.clear_screen(); }

    // At the prompt EXIT ends the session; in a batch file, too, as with COMMAND /C.
    void exit(const std::string&, int) { exited_ = true; }

    // --- Files and directories ----------------------------------------------

    // A directory on a drive as DOS names it in full: "C:\DIR\SUB".
    std::string full_dir(int drive, const std::string& dir) {
        std::vector<std::string> parts;
        std::string d = dir;
        std::string base;
        host_.current_dir(drive, &base);
        if (d.empty() || d[0] != '\\')
            d = "\\" + base + (base.empty() ? "" : "\\") + d;
        size_t i = 0;
        while (i < d.size()) {
            size_t j = d.find('\\', i);
            if (j == std::string::npos)
                j = d.size();
            std::string c = upper(d.substr(i, j - i));
            if (c == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!c.empty() && c != ".") {
                parts.push_back(c);
            }
            i = j + 1;
        }
        std::string out = std::string(1, char('A' + drive)) + ":\\";
        for (size_t k = 0; k < parts.size(); k++)
            out += (k ? "\\" : "") + parts[k];
        return out;
    }

    // What a DIR, DEL or COPY argument names: the directory (with its
    // drive) and the names in it. A directory itself means all its files;
    // a name without an extension all its extensions (for DIR).
    struct Spec {
        int drive;
        std::string dir;      // as given, ends in '\' or ':' or is ""
        std::string pattern;  // "*.*"
        std::string where() const { return dir; }
    };
    Spec spec_of(const std::string& arg, bool any_extension) {
        Spec s;
        std::string a = arg;
        s.drive = host_.current_drive();
        if (a.size() >= 2 && a[1] == ':')
            s.drive = toupper(a[0]) - 'A';
        if (a.empty() || a.back() == '\\' || a.back() == ':' || a == "." || a == ".." ||
            (a.size() > 2 && (a.substr(a.size() - 2) == "\\." || a.substr(a.size() - 3) == "\\.."))) {
            s.dir = a.empty() || a.back() == '\\' || a.back() == ':' ? a : a + "\\";
            s.pattern = "*.*";
            return s;
        }
        if (!has_wildcards(a)) {
            std::vector<DirEntry> found;
            if (host_.find_files(a, kAttrDirectory, &found) == 0 && found.size() == 1 &&
                (found[0].attr & kAttrDirectory)) {
                s.dir = a + "\\";
                s.pattern = "*.*";
                return s;
            }
        }
        split_path(a, &s.dir, &s.pattern);
        if (any_extension && s.pattern.find('.') == std::string::npos)
            s.pattern += ".*";
        return s;
    }

    std::string dir_of(const Spec& s) {
        std::string d = s.dir;
        if (d.size() >= 2 && d[1] == ':')
            d = d.substr(2);
        if (d.size() > 1 && d.back() == '\\')
            d.pop_back();
        return full_dir(s.drive, d);
    }

    static std::string dos_date(uint16_t date) {
        char t[16];
        std::snprintf(t, sizeof t, "%02u-%02u-%02u", (date >> 5) & 15u, date & 31u, (1980u + (date >> 9)) % 100);
        return t;
    }
    static std::string dos_time(uint16_t time) {
        unsigned h = time >> 11, m = (time >> 5) & 63;
        char t[16];
        std::snprintf(t, sizeof t, "%2u:%02u%c", h % 12 == 0 ? 12 : h % 12, m, h < 12 ? 'a' : 'p');
        return t;
    }

    // DIR's path (the first word that is not a switch) and /W; /P and the
    // other switches change nothing: the whole list comes at once.
    static std::string dir_argument(const std::string& rest, bool* wide) {
        std::string arg;
        for (const std::string& w : words(rest)) {
            if (upper(w) == "/W")
                *wide = true;
            else if (w[0] != '/' && arg.empty())
                arg = w;
        }
        return arg;
    }

    // One row of DIR: name, extension, size or <DIR>, date and time.
    static std::string dir_row(const DirEntry& e) {
        std::string name = e.name, ext;
        size_t dot = name.find('.');
        if (dot != std::string::npos && name != "." && name != "..") {
            ext = name.substr(dot + 1);
            name = name.substr(0, dot);
        }
        char text[80];
        if (e.attr & kAttrDirectory)
            std::snprintf(text, sizeof text, "%-8s %-3s %s %s  %s\r\n", name.c_str(), ext.c_str(), "<DIR>    ",
                          dos_date(e.date).c_str(), dos_time(e.time).c_str());
        else
            std::snprintf(text, sizeof text, "%-8s %-3s %9lu %s  %s\r\n", name.c_str(), ext.c_str(),
                          (unsigned long)e.size, dos_date(e.date).c_str(), dos_time(e.time).c_str());
        return text;
    }

    // One name of DIR /W, five to a row; `column` counts the names on the row.
    void print_wide_name(const DirEntry& e, int* column) {
        std::string n = e.attr & kAttrDirectory ? "[" + e.name + "]" : e.name;
        char text[80];
        std::snprintf(text, sizeof text, "%-16s", n.c_str());
        host_.print(text);
        if (++*column == 5) {
            host_.print("\r\n");
            *column = 0;
        }
    }

    void print_dir_totals(size_t files, uint64_t bytes, int drive) {
        char text[96];
        std::snprintf(text, sizeof text, "%9zu file(s) %10llu bytes\r\n", files, (unsigned long long)bytes);
        host_.print(text);
        std::snprintf(text, sizeof text, "%17s %10llu bytes free\r\n", "", (unsigned long long)host_.free_bytes(drive));
        host_.print(text);
    }

    void dir(const std::string& rest, int number) {
        bool wide = false;
        std::string arg = dir_argument(rest, &wide);
        Spec s = spec_of(arg, true);
        std::string cwd;
        if (!host_.current_dir(s.drive, &cwd)) {
            complain(number, "Invalid drive specification", "Invalid drive specification: " + arg);
            return;
        }
        std::vector<DirEntry> found;
        int err = host_.find_files(s.dir + s.pattern, kAttrDirectory, &found);
        host_.print(std::string("\r\n Volume in drive ") + char('A' + s.drive) + " has no label\r\n");
        host_.print(" Directory of " + dir_of(s) + "\r\n\r\n");
        if (err || found.empty()) {
            host_.print("File not found\r\n");
            return;
        }
        uint64_t bytes = 0;
        int column = 0;
        for (const DirEntry& e : found) {
            if (wide)
                print_wide_name(e, &column);
            else
                host_.print(dir_row(e));
            bytes += e.size;
        }
        if (wide && column)
            host_.print("\r\n");
        print_dir_totals(found.size(), bytes, s.drive);
    }

    void type(const std::string& rest, int number) {
        std::vector<std::string> w = words(rest);
        if (w.empty()) {
            complain(number, "Required parameter missing", "Required parameter missing: TYPE");
            return;
        }
        std::string bytes;
        if (is_device(w[0]) || has_wildcards(w[0]) || host_.read_file(w[0], &bytes) != 0) {
            complain(number, "File not found - " + upper(w[0]), "File not found: " + w[0]);
            return;
        }
        size_t end = bytes.find('\x1a');
        host_.print(end == std::string::npos ? bytes : bytes.substr(0, end));
    }

    void cd(const std::string& rest, int number) {
        std::string a = trim(rest);
        if (a.empty() || (a.size() == 2 && a[1] == ':')) {
            int d = a.empty() ? host_.current_drive() : toupper(a[0]) - 'A';
            std::string cwd;
            if (!host_.current_dir(d, &cwd))
                return complain(number, "Invalid drive specification", "no drive " + a);
            host_.print(full_dir(d, "\\" + cwd) + "\r\n");
            return;
        }
        if (host_.path_op(SessionHost::PathOp::ChangeDir, a, "") != 0)
            complain(number, "Invalid directory", "Invalid directory: " + a);
    }

    void md(const std::string& rest, int number) {
        std::string a = trim(rest);
        if (a.empty())
            return complain(number, "Required parameter missing", "Required parameter missing: MD");
        if (host_.path_op(SessionHost::PathOp::MakeDir, a, "") != 0)
            complain(number, "Unable to create directory", "Unable to create directory: " + a);
    }

    void rd(const std::string& rest, int number) {
        std::string a = trim(rest);
        if (a.empty())
            return complain(number, "Required parameter missing", "Required parameter missing: RD");
        if (host_.path_op(SessionHost::PathOp::RemoveDir, a, "") != 0)
            complain(number, "Invalid path, not directory,\r\nor directory not empty", "cannot remove " + a);
    }

    void del(const std::string& rest, int number) {
        std::vector<std::string> w = words(rest);
        if (w.empty() || w[0][0] == '/')
            return complain(number, "Required parameter missing", "Required parameter missing: DEL");
        Spec s = spec_of(w[0], false);
        if (fcb_name(s.pattern) == std::string(11, '?')) {
            host_.print("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
            std::string answer;
            std::string last = last_line_;
            if (!read_line(&answer)) {
                stopped_ = true;
                return;
            }
            last_line_ = last;
            if (upper(trim(answer)) != "Y")
                return;
        }
        std::vector<DirEntry> found;
        if (host_.find_files(s.dir + s.pattern, 0, &found) != 0 || found.empty())
            return complain(number, "File not found", "File not found: " + w[0]);
        for (const DirEntry& e : found)
            if (host_.path_op(SessionHost::PathOp::Delete, s.dir + e.name, "") != 0)
                complain(number, "Access denied - " + e.name, "Access denied: " + s.dir + e.name);
    }

    void ren(const std::string& rest, int number) {
        std::vector<std::string> w = words(rest);
        if (w.size() < 2)
            return complain(number, "Required parameter missing", "Required parameter missing: REN");
        if (w[1].find_first_of("\\:") != std::string::npos)
            return complain(number, "Invalid parameter", "Invalid parameter: REN " + w[1]);
        std::string dir, pattern;
        split_path(w[0], &dir, &pattern);
        std::vector<DirEntry> found;
        bool failed = host_.find_files(w[0], 0, &found) != 0 || found.empty();
        for (const DirEntry& e : found)
            if (host_.path_op(SessionHost::PathOp::Rename, dir + e.name, dir + apply_template(w[1], e.name)) != 0)
                failed = true;
        if (failed)
            complain(number, "Duplicate file name or file not found", "cannot rename " + w[0]);
    }

    // COPY's target: a directory (files keep their names), a template such
    // as "*.BAK", or one file.
    struct CopyTarget {
        Spec spec;
        bool into_dir;
        bool one_file;
        std::string path_for(const std::string& name) const {
            return into_dir   ? spec.dir + name
                   : one_file ? spec.dir + spec.pattern
                              : spec.dir + apply_template(spec.pattern, name);
        }
    };
    CopyTarget copy_target(const std::string& to) {
        CopyTarget t;
        t.spec = spec_of(to, false);
        t.into_dir = to.empty() || t.spec.pattern == "*.*";
        t.one_file = !t.into_dir && !has_wildcards(t.spec.pattern);
        return t;
    }

    // Whether `dst`, the target of file `name` from `from`, is that file itself.
    bool onto_itself(const Spec& from, const std::string& name, const CopyTarget& to, const std::string& dst) {
        return dir_of(spec_of(from.dir, false)) + "\\" + name ==
               dir_of(spec_of(to.spec.dir, false)) + "\\" + upper(dst.substr(to.spec.dir.size()));
    }

    // Copies file `name` of `from` to its target; with `joined` its bytes
    // are added there instead (several files onto one). True when written.
    bool copy_file(const Spec& from, const std::string& name, const CopyTarget& to, std::string* joined, int number) {
        std::string src = from.dir + name;
        std::string dst = to.path_for(name);
        if (onto_itself(from, name, to, dst)) {
            complain(number, "File cannot be copied onto itself", "File cannot be copied onto itself: " + src);
            return false;
        }
        std::string bytes;
        if (host_.read_file(src, &bytes) != 0) {
            complain(number, "File not found - " + name, "cannot read " + src);
            return false;
        }
        if (joined) {
            *joined += bytes;
            return false;
        }
        if (host_.write_file(dst, bytes) != 0) {
            complain(number, "File creation error - " + upper(dst), "cannot write " + dst);
            return false;
        }
        return true;
    }

    // COPY from [to]: files only. Several files onto one file join them, as DOS does.
    void copy(const std::string& rest, int number) {
        std::vector<std::string> w;
        for (const std::string& x : words(rest))
            if (x[0] != '/')
                w.push_back(x);  // /A, /B, /V: binary copies always
        if (w.empty())
            return complain(number, "Required parameter missing", "Required parameter missing: COPY");
        std::string to = w.size() > 1 ? w[1] : "";
        if (is_device(w[0]) || (!to.empty() && is_device(to)))
            return complain(number, "Devices are not copied here: files only", "COPY with a device: " + rest);
        Spec from = spec_of(w[0], false);
        std::vector<DirEntry> found;
        if (host_.find_files(from.dir + from.pattern, 0, &found) != 0 || found.empty())
            return complain(number, "File not found - " + upper(w[0]), "File not found: " + w[0]);
        CopyTarget target = copy_target(to);
        bool join = target.one_file && found.size() > 1;
        std::string joined;
        int copied = 0;
        for (const DirEntry& e : found)
            copied += copy_file(from, e.name, target, join ? &joined : nullptr, number);
        if (join) {
            if (host_.write_file(target.spec.dir + target.spec.pattern, joined) == 0)
                copied = 1;
            else
                complain(number, "File creation error - " + upper(to), "cannot write " + to);
        }
        char text[48];
        std::snprintf(text, sizeof text, "%9d file(s) copied\r\n", copied);
        host_.print(text);
    }

    // --- Programs -----------------------------------------------------------

    // NAME in the current directory, then in PATH's directories.
    std::string find_program(const std::string& word) {
        std::string path = host_.find(word);
        if (!path.empty() || word.find_first_of("\\:") != std::string::npos)
            return path;
        std::string dirs = getenv("PATH");
        size_t i = 0;
        while (path.empty() && i < dirs.size()) {
            size_t j = dirs.find(';', i);
            if (j == std::string::npos)
                j = dirs.size();
            std::string d = trim(dirs.substr(i, j - i));
            if (!d.empty())
                path = host_.find(d + (d.back() == '\\' ? "" : "\\") + word);
            i = j + 1;
        }
        return path;
    }

    void program(const std::string& word, const std::string& rest, int number, bool call = false) {
        std::string path = find_program(word);
        if (path.empty() || kind_by_name(path) == ProgramKind::Other) {
            cannot_run(number, "Bad command or file name: " + word);
            return;
        }
        if (kind_by_name(path) == ProgramKind::Batch) {
            // Another batch file takes over, or with CALL runs and comes back.
            if (!load(path, word, words(rest), call))
                cannot_run(number, "cannot read " + path);
            return;
        }
        SessionHost::Run r = host_.run(path, rest);
        switch (r.kind) {
        case SessionHost::Run::Ended:
            errorlevel_ = r.exit_code;
            if (r.broken)
                ask_terminate();
            return;
        case SessionHost::Run::CannotRun:
            cannot_run(number, word + ": " + r.why);
            return;
        case SessionHost::Run::Stop:
            stopped_ = true;
            return;
        }
    }

    // --- The prompt's line editing --------------------------------------------

    bool read_line(std::string* out) {
        std::string line;
        for (;;) {
            SessionHost::Key k;
            if (!host_.read_key(&k))
                return false;
            if (k.ctrl_c) {
                host_.print("^C\r\n");
                out->clear();
                return true;
            }
            auto take_template = [&](size_t n) {
                std::string more = line.size() < last_line_.size() ? last_line_.substr(line.size(), n) : "";
                line += more;
                host_.print(more);
            };
            if (k.ascii == 0x0D) {
                host_.print("\r\n");
                last_line_ = line;
                *out = line;
                return true;
            } else if (k.ascii == 0x08 || (k.ascii == 0 && k.scan == 0x4B)) {
                if (!line.empty()) {
                    line.pop_back();
                    host_.print("\b \b");
                }
            } else if (k.ascii == 0x1B) {
                host_.print("\\\r\n");  // the line is cancelled; a new one starts below
                line.clear();
            } else if (k.ascii == 0 && k.scan == 0x3D) {  // F3: the rest of the last line
                take_template(std::string::npos);
            } else if (k.ascii == 0 && (k.scan == 0x3B || k.scan == 0x4D)) {  // F1, Right: one character of it
                take_template(1);
            } else if ((k.ascii >= 0x20 || k.ascii == '\t') && line.size() < kMaxLine) {
                line.push_back(char(k.ascii));
                host_.print(std::string(1, char(k.ascii)));
            }
        }
    }

    SessionHost& host_;
    std::vector<Batch> stack_;  // the running batch file on top; those that CALLed it below
    std::vector<std::string> env_;
    std::string last_line_;
    bool echo_ = true;
    bool stopped_ = false;
    bool exited_ = false;
    int errorlevel_ = 0;
};

}  // namespace

SessionResult run_session(SessionHost& host, const std::string& path, const std::vector<std::string>& args,
                          const std::string& typed) {
    return Interpreter(host).batch(path, args, typed);
}

SessionResult run_prompt(SessionHost& host) { return Interpreter(host).prompt(); }

}  // namespace emu
