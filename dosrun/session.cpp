#include "dosrun/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emu/dos/dos.h"
#include "emu/dos/loader.h"

namespace emu {

namespace {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr size_t kBlock = 4096;               // what COPY and TYPE read and write at a time
constexpr size_t kMaxLine = 127;              // characters of a command line, typed or in a batch file (KB Q69563)
constexpr uint32_t kEndOfBatch = 0xFFFFFFFF;  // a batch file's position after its end-of-file mark
// The memory a CALLed batch file takes, as COMMAND.COM's batch segment:
// its state and then its name and arguments.
constexpr uint16_t kBatchParas = 0x20;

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

// The label a ":label" (": label" too, KB Q63071) line or a GOTO names:
// its first word, 8 characters.
std::string label_key(const std::string& s) {
    std::string t = skip_separators(s);
    if (!t.empty() && t[0] == ':')
        t = skip_separators(t.substr(1));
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
            if (echo_)
                host_.print("\r\n" + host_.prompt());  // ECHO OFF hides the prompt, as in DOS
            std::string line;
            if (!read_line(&line)) {
                stopped_ = true;
                break;
            }
            bool echo = echo_;
            run_line(line, 0);
            bool batch = !stack_.empty();
            run_batches();
            if (batch)
                echo_ = echo;  // a batch file's ECHO OFF ends with it
            if (!stopped_ && !host_.command_done())
                stopped_ = true;
        }
        release_all();
        return result();
    }

private:
    struct Batch {
        std::string path;
        uint32_t offset = 0;              // where its next line starts, as DOS keeps it
        int number = 0;                   // that line's number, for reports
        std::vector<std::string> params;  // %0 to %9 and those SHIFT brings in
        uint16_t memory = 0;              // a CALLed level's block of DOS memory
    };

    SessionResult result() const {
        SessionResult r;
        r.exit_code = errorlevel_;
        r.stopped = stopped_;
        r.exited = exited_;
        return r;
    }

    // `name`: the batch file as the command named it, for %0. `call`: it
    // comes back to the batch file that called it, and takes a block of DOS
    // memory for the level, as COMMAND.COM does.
    bool load(const std::string& path, const std::string& name, const std::vector<std::string>& args, bool call) {
        std::string probe;
        if (!host_.read_batch(path, 0, 1, &probe))
            return false;
        Batch b;
        b.path = path;
        b.params.assign(1, name);
        b.params.insert(b.params.end(), args.begin(), args.end());
        if (call && !stack_.empty() && !take_memory(&b))
            return true;  // said so; the calling line ends
        if (stack_.empty())
            echo_ = true;  // each batch file from the prompt starts with ECHO ON
        if (!call && !stack_.empty()) {
            b.memory = stack_.back().memory;  // the level it replaces keeps its block
            stack_.pop_back();
        }
        stack_.push_back(b);
        return true;
    }

    bool take_memory(Batch* b) {
        size_t bytes = b->path.size() + 1;
        for (const std::string& p : b->params)
            bytes += p.size() + 1;
        if (host_.alloc_memory(uint16_t(kBatchParas + (bytes + 15) / 16), &b->memory) == 0)
            return true;
        b->memory = 0;
        out("Insufficient memory\r\n");
        if (!stack_.empty())
            host_.report(batch_name(), stack_.back().number, "Insufficient memory: CALL " + b->path);
        return false;
    }

    void pop_batch() {
        if (stack_.back().memory)
            host_.free_memory(stack_.back().memory);
        stack_.pop_back();
    }

    void release_all() {
        while (!stack_.empty())
            pop_batch();
    }

    // One line of a batch file from `*offset`, as DOS reads it: up to LF
    // (CR dropped), its first kMaxLine bytes kept and the rest skipped;
    // Ctrl-Z ends the file. False at the end (or when it cannot be read).
    bool next_line(const std::string& path, uint32_t* offset, std::string* line) {
        line->clear();
        bool any = false;
        std::string chunk;
        while (*offset != kEndOfBatch && host_.read_batch(path, *offset, 128, &chunk) && !chunk.empty()) {
            any = true;
            for (size_t i = 0; i < chunk.size(); i++) {
                char c = chunk[i];
                if (c == '\x1a') {
                    *offset = kEndOfBatch;
                    return !line->empty();
                }
                if (c == '\n') {
                    *offset += uint32_t(i + 1);
                    return true;
                }
                if (c != '\r' && line->size() < kMaxLine)
                    line->push_back(c);
            }
            *offset += uint32_t(chunk.size());
        }
        return any && !line->empty();
    }

    void run_batches() {
        while (!stack_.empty() && !stopped_ && !exited_) {
            Batch& b = stack_.back();
            std::string text;
            if (!next_line(b.path, &b.offset, &text)) {
                pop_batch();
                continue;
            }
            int number = ++b.number;
            line(expand(text), number);
            if (!host_.command_done())
                stopped_ = true;
        }
        if (stopped_ || exited_)
            release_all();
    }

    // %0 to %9, %% and %NAME% (any characters between two percent signs
    // name a variable); a lone percent sign is dropped (KB Q75634). The
    // result keeps kMaxLine characters, as COMMAND.COM's line buffer.
    std::string expand(const std::string& s) const {
        const Batch& b = stack_.back();
        std::string out;
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] != '%') {
                out.push_back(s[i]);
                continue;
            }
            char c = i + 1 < s.size() ? s[i + 1] : '\0';
            size_t end = s.find('%', i + 1);
            if (c == '%') {
                out.push_back('%');
                i++;
            } else if (c >= '0' && c <= '9') {
                size_t n = size_t(c - '0');
                out += n < b.params.size() ? b.params[n] : "";
                i++;
            } else if (end != std::string::npos) {
                out += getenv(upper(s.substr(i + 1, end - i - 1)));
                i = end;
            }
        }
        return out.substr(0, kMaxLine);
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
        run_line(text, number);
    }

    const std::string& batch_name() const {
        static const std::string kPrompt = "the prompt";
        return stack_.empty() ? kPrompt : stack_.back().path;
    }

    // The interpreter's text goes where standard output goes: the console,
    // or the file a redirection put on handle 1.
    void out(const std::string& text) {
        if (stdout_redirected_)
            host_.write_handle(1, text);
        else
            host_.print(text);
    }

    void complain(int number, const std::string& message, const std::string& what) {
        out(message + "\r\n");
        if (!stack_.empty())
            host_.report(batch_name(), number, what);
    }

    void cannot_run(int number, const std::string& what) { complain(number, "Bad command or file name", what); }

    // --- Redirection and pipes ----------------------------------------------

    // A command of a line with what its standard input and output are.
    struct Stage {
        std::string command;
        std::string in, out;  // files; "" the console
        bool append = false;  // >>
    };

    // The name after < or >: up to a blank or the next <, > or |.
    static std::string redirect_name(const std::string& s, size_t* i) {
        while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t'))
            ++*i;
        size_t start = *i;
        while (*i < s.size() && !std::strchr(" \t<>|", s[*i]))
            ++*i;
        return s.substr(start, *i - start);
    }

    // "A <IN | B >>OUT" -> the stages, each with its own < and >; false
    // when a < or > names nothing.
    static bool parse_stages(const std::string& line, std::vector<Stage>* stages) {
        stages->assign(1, Stage());
        for (size_t i = 0; i < line.size();) {
            Stage& st = stages->back();
            char c = line[i];
            if (c == '|') {
                stages->push_back(Stage());
                i++;
            } else if (c == '<' || c == '>') {
                bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
                i += append ? 2 : 1;
                std::string name = redirect_name(line, &i);
                if (name.empty())
                    return false;
                (c == '<' ? st.in : st.out) = name;
                if (c == '>')
                    st.append = append;
            } else {
                st.command.push_back(c);
                i++;
            }
        }
        return true;
    }

    // A line: its stages one after another, each stage's output going into
    // a temporary file the next one reads, as DOS's pipes do.
    void run_line(const std::string& text, int number) {
        std::vector<Stage> stages;
        if (text.find_first_of("<>|") == std::string::npos) {
            execute(text, number);
            return;
        }
        if (!parse_stages(text, &stages)) {
            complain(number, "Syntax error", "Syntax error: " + text);
            return;
        }
        std::string previous;  // the temporary file the last stage wrote
        for (size_t i = 0; i < stages.size() && !stopped_ && !exited_; i++) {
            Stage& st = stages[i];
            std::string temp;
            if (i + 1 < stages.size() && !pipe_file(&temp)) {
                complain(number, "Intermediate file error during pipe", "cannot create a pipe's file");
                break;
            }
            if (!previous.empty())
                st.in = previous;
            if (!temp.empty())
                st.out = temp, st.append = true;  // made empty by pipe_file
            run_stage(st, number);
            if (!previous.empty())
                host_.path_op(SessionHost::PathOp::Delete, previous, "");
            previous = temp;
        }
        if (!previous.empty())
            host_.path_op(SessionHost::PathOp::Delete, previous, "");
    }

    // A new empty file for a pipe: in %TEMP%, else the current directory,
    // under a name no file has (created only when none has it).
    bool pipe_file(std::string* path) {
        std::string dir = getenv("TEMP");
        if (!dir.empty() && dir.back() != '\\' && dir.back() != ':')
            dir += '\\';
        for (unsigned n = 1; n < 1000; n++) {
            *path = dir + "%PIPE" + std::to_string(n) + ".$$$";
            uint16_t h;
            int err = host_.create_file(*path, true, &h);
            if (err == 0) {
                host_.close_handle(h);
                return true;
            }
            if (err != doserr::kFileExists && err != doserr::kAccessDenied)
                return false;
        }
        return false;
    }

    // Opens a stage's files through DOS and puts them on handles 0 and 1 for
    // its command, then puts the console back.
    void run_stage(const Stage& st, int number) {
        bool in = false, out_file = false;
        if (!st.in.empty() && !(in = redirect_input(st.in))) {
            complain(number, "File not found", "File not found: " + st.in);
            return;
        }
        if (!st.out.empty() && !(out_file = redirect_output(st.out, st.append))) {
            if (in)
                host_.restore_handle(0);
            complain(number, "File creation error", "File creation error: " + st.out);
            return;
        }
        stdout_redirected_ = out_file;
        execute(st.command, number);
        stdout_redirected_ = false;
        if (out_file)
            host_.restore_handle(1);
        if (in)
            host_.restore_handle(0);
    }

    bool redirect_input(const std::string& path) {
        uint16_t h;
        if (host_.open_file(path, 0, &h) != 0)
            return false;
        int err = host_.redirect_handle(0, h);
        host_.close_handle(h);
        return err == 0;
    }

    // > empties the file or makes it; >> adds at its end.
    bool redirect_output(const std::string& path, bool append) {
        uint16_t h;
        int err = append ? host_.open_file(path, 1, &h) : doserr::kFileNotFound;
        if (err == 0 && host_.seek_end(h) != 0) {
            host_.close_handle(h);
            return false;
        }
        if (err != 0 && host_.create_file(path, false, &h) != 0)
            return false;
        err = host_.redirect_handle(1, h);
        host_.close_handle(h);
        return err == 0;
    }

    // --- Commands -----------------------------------------------------------

    using Builtin = void (Interpreter::*)(const std::string& rest, int number);
    struct Command {
        const char* name;
        Builtin run;
    };

    static const Command* builtin(const std::string& name) {
        static const Command kCommands[] = {
            {"REM", &Interpreter::rem},     {"ECHO", &Interpreter::echo},     {"PAUSE", &Interpreter::pause},
            {"GOTO", &Interpreter::go_to},  {"IF", &Interpreter::if_command}, {"CALL", &Interpreter::call},
            {"SET", &Interpreter::set},     {"PATH", &Interpreter::path},     {"VER", &Interpreter::ver},
            {"CLS", &Interpreter::cls},     {"EXIT", &Interpreter::exit},     {"DIR", &Interpreter::dir},
            {"TYPE", &Interpreter::type},   {"CD", &Interpreter::cd},         {"CHDIR", &Interpreter::cd},
            {"MD", &Interpreter::md},       {"MKDIR", &Interpreter::md},      {"RD", &Interpreter::rd},
            {"RMDIR", &Interpreter::rd},    {"DEL", &Interpreter::del},       {"ERASE", &Interpreter::del},
            {"REN", &Interpreter::ren},     {"RENAME", &Interpreter::ren},    {"COPY", &Interpreter::copy},
            {"SHIFT", &Interpreter::shift},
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
            out(text.substr(5) + "\r\n");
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
            out(echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
        } else if (upper(trim(arg)) == "ON" || upper(trim(arg)) == "OFF") {
            echo_ = upper(trim(arg)) == "ON";
        } else {
            out(rest.substr(1) + "\r\n");
        }
    }

    void pause(const std::string&, int) {
        out("Press any key to continue . . .");
        SessionHost::Key k;
        if (!host_.read_key(&k)) {
            stopped_ = true;
            return;
        }
        out("\r\n");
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

    // GOTO: the file is read again from its start for the label, as DOS does.
    void go_to(const std::string& rest, int number) {
        if (stack_.empty())
            return;
        Batch& b = stack_.back();
        std::string want = label_key(rest);
        uint32_t offset = 0;
        std::string text;
        for (int n = 1; !want.empty() && next_line(b.path, &offset, &text); n++) {
            std::string l = skip_separators(text);
            if (!l.empty() && l[0] == ':' && label_key(l) == want) {
                b.offset = offset;
                b.number = n;
                return;
            }
        }
        complain(number, "Label not found", "Label not found: " + skip_separators(rest));
        pop_batch();
    }

    // IF's condition: true or false, or `ok` false for a syntax error;
    // `after` is the command that follows.
    bool condition(const std::string& s, bool* ok, std::string* after) {
        std::string key = upper(first_word(s, after));
        bool is_key = !after->empty() && is_separator((*after)[0]) && (*after)[0] != '=';
        if (is_key && key == "ERRORLEVEL") {
            std::string n = first_word(skip_separators(*after), after);
            *ok = !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos &&
                  std::atoi(n.c_str()) <= 255;
            return *ok && errorlevel_ >= std::atoi(n.c_str());
        }
        if (is_key && key == "EXIST") {
            std::string f = first_word(skip_separators(*after), after);
            *ok = !f.empty();
            return *ok && exists(f);
        }
        return compare(s, ok, after);
    }

    // "a==b", "a == b": the words as typed, case counts.
    bool compare(const std::string& s, bool* ok, std::string* after) {
        size_t i = 0;
        while (i < s.size() && !is_separator(s[i]))
            i++;
        std::string a = s.substr(0, i);
        size_t eq = s.find_first_not_of(" \t", i);
        *ok = !a.empty() && eq != std::string::npos && s.compare(eq, 2, "==") == 0;
        if (!*ok)
            return false;
        std::string r = s.substr(eq + 2);
        size_t j = r.find_first_not_of(" \t=");
        r = j == std::string::npos ? "" : r.substr(j);
        size_t k = 0;
        while (k < r.size() && !is_separator(r[k]))
            k++;
        *after = r.substr(k);
        *ok = k > 0;
        return a == r.substr(0, k);
    }

    // IF EXIST: a file matches, or a device name (DIR\NUL) in a directory
    // that is there (KB Q65994).
    bool exists(const std::string& f) {
        std::vector<DirEntry> found;
        if (!is_device(f))
            return host_.find_files(f, 0, &found) == 0 && !found.empty();
        std::string dir, name;
        split_path(f, &dir, &name);
        while (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':')
            dir.pop_back();
        if (dir.empty() || dir.back() == '\\' || dir.back() == ':')
            return true;  // the current directory, a root
        return host_.find_files(dir, kAttrDirectory, &found) == 0 && found.size() == 1 &&
               (found[0].attr & kAttrDirectory);
    }

    // IF [NOT] ERRORLEVEL n command | IF [NOT] EXIST file command | IF [NOT] a==b command
    void if_command(const std::string& rest, int number) {
        std::string s = skip_separators(rest), after;
        bool negate = false;
        if (upper(first_word(s, &after)) == "NOT" && !after.empty() && (after[0] == ' ' || after[0] == '\t')) {
            negate = true;
            s = skip_separators(after);
        }
        bool ok = false;
        bool holds = condition(s, &ok, &after);
        std::string then = skip_separators(after);
        if (!ok || then.empty()) {
            complain(number, "Syntax error", "Syntax error: IF" + rest);
            return;
        }
        if (holds != negate)
            execute(then, number);
    }

    // SHIFT: %1 becomes %0 and so on; a tenth argument comes into %9.
    void shift(const std::string&, int) {
        if (!stack_.empty() && !stack_.back().params.empty())
            stack_.back().params.erase(stack_.back().params.begin());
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
                out(v + "\r\n");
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
            out(p.empty() ? "No Path\r\n" : "PATH=" + p + "\r\n");
            return;
        }
        if (!setenv("PATH", s == ";" ? "" : upper(s)))
            complain(number, "Out of environment space", "Out of environment space: PATH " + s);
    }

    void ver(const std::string&, int) { out("\r\nMS-DOS Version 5.00\r\n"); }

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
        // The last of a row is not padded: a full row of 80 would wrap.
        std::snprintf(text, sizeof text, *column == 4 ? "%s" : "%-16s", n.c_str());
        out(text);
        if (++*column == 5) {
            out("\r\n");
            *column = 0;
        }
    }

    void print_dir_totals(size_t files, uint64_t bytes, int drive) {
        char text[96];
        std::snprintf(text, sizeof text, "%9zu file(s) %10llu bytes\r\n", files, (unsigned long long)bytes);
        out(text);
        std::snprintf(text, sizeof text, "%17s %10llu bytes free\r\n", "", (unsigned long long)host_.free_bytes(drive));
        out(text);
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
        out(std::string("\r\n Volume in drive ") + char('A' + s.drive) + " has no label\r\n");
        out(" Directory of " + dir_of(s) + "\r\n\r\n");
        if (err || found.empty()) {
            out("File not found\r\n");
            return;
        }
        uint64_t bytes = 0;
        int column = 0;
        for (const DirEntry& e : found) {
            if (wide)
                print_wide_name(e, &column);
            else
                out(dir_row(e));
            bytes += e.size;
        }
        if (wide && column)
            out("\r\n");
        print_dir_totals(found.size(), bytes, s.drive);
    }

    void type(const std::string& rest, int number) {
        std::vector<std::string> w = words(rest);
        if (w.empty()) {
            complain(number, "Required parameter missing", "Required parameter missing: TYPE");
            return;
        }
        uint16_t h;
        if (is_device(w[0]) || has_wildcards(w[0]) || host_.open_file(w[0], 0, &h) != 0) {
            complain(number, "File not found - " + upper(w[0]), "File not found: " + w[0]);
            return;
        }
        std::string block;  // in blocks, up to the end-of-file mark
        while (host_.read_handle(h, kBlock, &block) == 0 && !block.empty()) {
            size_t end = block.find('\x1a');
            out(block.substr(0, end));
            if (end != std::string::npos || !host_.command_done())
                break;
        }
        host_.close_handle(h);
    }

    void cd(const std::string& rest, int number) {
        std::string a = trim(rest);
        if (a.empty() || (a.size() == 2 && a[1] == ':')) {
            int d = a.empty() ? host_.current_drive() : toupper(a[0]) - 'A';
            std::string cwd;
            if (!host_.current_dir(d, &cwd))
                return complain(number, "Invalid drive specification", "no drive " + a);
            out(full_dir(d, "\\" + cwd) + "\r\n");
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
            out("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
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

    // --- COPY ------------------------------------------------------------------

    // One name of a COPY line with its mode (/A text up to Ctrl-Z, /B
    // binary; -1 as the copy's kind makes it) and whether a + joined it to
    // the one before.
    struct CopyName {
        std::string name;
        int ascii = -1;
        bool joined = false;
    };

    // COPY's words: names, + and switches; a switch applies to the name it
    // follows and those after it, as in DOS.
    static std::vector<CopyName> copy_names(const std::string& rest, bool* bad_switch) {
        std::vector<CopyName> names;
        int mode = -1;
        bool plus = false;
        for (size_t i = 0; i < rest.size();) {
            char c = rest[i];
            if (is_separator(c)) {
                i++;
            } else if (c == '+') {
                plus = true;
                i++;
            } else if (c == '/') {
                char sw = i + 1 < rest.size() ? char(toupper(rest[i + 1])) : 0;
                *bad_switch |= sw != 'A' && sw != 'B' && sw != 'V';
                if (sw == 'A' || sw == 'B')
                    mode = sw == 'A';
                if ((sw == 'A' || sw == 'B') && !names.empty())
                    names.back().ascii = mode;
                i += 2;
            } else {
                size_t j = i;
                while (j < rest.size() && !is_separator(rest[j]) && rest[j] != '+' && rest[j] != '/')
                    j++;
                names.push_back({rest.substr(i, j - i), mode, plus && !names.empty()});
                plus = false;
                i = j;
            }
        }
        return names;
    }

    // A file to read: its path and whether it ends at its first Ctrl-Z.
    struct CopySource {
        std::string path, shown;  // as DOS opens it; as COPY lists it
        bool ascii;
    };

    // The files a source names (a wildcard, a directory: all its files).
    bool source_files(const CopyName& n, bool join, std::vector<CopySource>* out_files, int number) {
        if (is_device(n.name)) {
            complain(number, "Devices are not copied here: files only", "COPY with a device: " + n.name);
            return false;
        }
        Spec from = spec_of(n.name, false);
        std::vector<DirEntry> found;
        if (host_.find_files(from.dir + from.pattern, 0, &found) != 0 || found.empty()) {
            complain(number, "File not found - " + upper(n.name), "File not found: " + n.name);
            return false;
        }
        bool ascii = n.ascii < 0 ? join : n.ascii == 1;
        for (const DirEntry& e : found)
            out_files->push_back({from.dir + e.name, upper(from.dir) + e.name, ascii});
        return true;
    }

    // The full name of a file, to tell whether two paths name one file.
    std::string canonical(const std::string& path) {
        std::string dir, name;
        split_path(path, &dir, &name);
        Spec s = spec_of(dir, false);
        return dir_of(s) + "\\" + upper(name);
    }

    // COPY [/A|/B] source[+source...] [target]: each file onto its own
    // target, or all of them joined onto one; "N file(s) copied" at the end.
    void copy(const std::string& rest, int number) {
        bool bad_switch = false;
        std::vector<CopyName> names = copy_names(rest, &bad_switch);
        if (bad_switch)
            return complain(number, "Invalid switch", "Invalid switch: COPY" + rest);
        if (names.empty())
            return complain(number, "Required parameter missing", "Required parameter missing: COPY");
        size_t sources = 1;
        while (sources < names.size() && names[sources].joined)
            sources++;
        if (names.size() > sources + 1)
            return complain(number, "Too many parameters", "Too many parameters: COPY" + rest);
        bool plus = sources > 1;
        CopyName to = sources < names.size() ? names[sources] : CopyName{plus ? names[0].name : "", -1, false};
        if (!to.name.empty() && is_device(to.name))
            return complain(number, "Devices are not copied here: files only", "COPY with a device: " + rest);
        int copied = copy_files(names, sources, to, plus, number);
        char text[48];
        std::snprintf(text, sizeof text, "%9d file(s) copied\r\n", copied);
        out(text);
    }

    int copy_files(const std::vector<CopyName>& names, size_t sources, const CopyName& to, bool plus, int number) {
        CopyTarget target = copy_target(to.name);
        bool wild = false;
        for (size_t i = 0; i < sources; i++)
            wild |= has_wildcards(names[i].name) || spec_of(names[i].name, false).pattern == "*.*";
        bool join = plus || (wild && target.one_file);
        std::vector<CopySource> files;
        for (size_t i = 0; i < sources; i++)
            source_files(names[i], join, &files, number);
        if (files.empty())
            return 0;
        bool list = join || wild;
        if (join) {
            bool ascii = to.ascii < 0 ? files[0].ascii : to.ascii == 1;
            return copy_joined(files, target.spec.dir + target.spec.pattern, ascii, list, number);
        }
        int copied = 0;
        for (const CopySource& f : files) {
            std::string name = f.path.substr(f.path.find_last_of("\\:") + 1);
            if (list)
                out(f.shown + "\r\n");
            copied += copy_one(f, target.path_for(name), number);
        }
        return copied;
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

    bool copy_one(const CopySource& f, const std::string& dst, int number) {
        if (canonical(f.path) == canonical(dst)) {
            complain(number, "File cannot be copied onto itself", "File cannot be copied onto itself: " + f.path);
            return false;
        }
        return write_target({f}, dst, f.ascii, true, number);
    }

    // Several files onto one (the first itself with A+B): each source but the
    // target's own old contents read once, in order.
    int copy_joined(const std::vector<CopySource>& files, const std::string& dst, bool ascii, bool list, int number) {
        std::vector<CopySource> read;
        for (const CopySource& f : files) {
            if (list)
                out(f.shown + "\r\n");
            if (canonical(f.path) == canonical(dst) && !read.empty()) {
                complain(number, "Content of destination lost before copy", "COPY reads its target: " + f.path);
                continue;
            }
            read.push_back(f);
        }
        return write_target(read, dst, ascii, false, number) ? 1 : 0;
    }

    // Writes `dst` from `files`, in blocks through DOS, into a new file
    // beside it that then takes its name; a read-only target is refused,
    // and on any failure the target stays as it was and nothing is left.
    bool write_target(const std::vector<CopySource>& files, const std::string& dst, bool ascii, bool keep_time,
                      int number) {
        uint8_t attr = 0;
        bool exists = host_.attributes(dst, &attr) == 0;
        if (exists && (attr & (kAttrReadOnly | kAttrDirectory))) {
            complain(number, "Access denied", "Access denied: " + dst);
            return false;
        }
        std::string temp;
        uint16_t h;
        if (!new_file_beside(dst, &temp, &h)) {
            complain(number, "File creation error - " + upper(dst), "cannot create a file beside " + dst);
            return false;
        }
        std::string why = fill(h, files, ascii, keep_time);
        host_.close_handle(h);
        if (why.empty() && !replace(temp, dst, exists))
            why = "File creation error - " + upper(dst);
        if (why.empty())
            return true;
        host_.path_op(SessionHost::PathOp::Delete, temp, "");
        complain(number, why, why + ": " + dst);
        return false;
    }

    // A new file in `dst`'s directory under a name no file has (5Bh makes
    // it only when none has the name).
    bool new_file_beside(const std::string& dst, std::string* temp, uint16_t* h) {
        std::string dir, name;
        split_path(dst, &dir, &name);
        for (unsigned n = 0; n < 10000; n++) {
            char t[16];
            std::snprintf(t, sizeof t, "COPY%04u.$$$", n);
            *temp = dir + t;
            int err = host_.create_file(*temp, true, h);
            if (err == 0)
                return true;
            if (err != doserr::kFileExists)
                return false;
        }
        return false;
    }

    // The sources into handle `h`, with Ctrl-Z after them in ASCII mode; a
    // lone source's date and time go with it. "" or DOS's message.
    std::string fill(uint16_t h, const std::vector<CopySource>& files, bool ascii, bool keep_time) {
        for (const CopySource& f : files) {
            uint16_t in;
            if (host_.open_file(f.path, 0, &in) != 0)
                return "File not found - " + upper(f.path);
            std::string why = stream(in, h, f.ascii);
            uint16_t date = 0, time = 0;
            if (why.empty() && keep_time && files.size() == 1 && host_.file_time(in, false, &date, &time) == 0)
                host_.file_time(h, true, &date, &time);
            host_.close_handle(in);
            if (!why.empty())
                return why;
        }
        if (ascii && host_.write_handle(h, "\x1a") != 0)
            return "Insufficient disk space";
        return "";
    }

    std::string stream(uint16_t in, uint16_t h, bool ascii) {
        std::string block;
        for (;;) {
            if (host_.read_handle(in, kBlock, &block) != 0)
                return "Read error";
            size_t end = ascii ? block.find('\x1a') : std::string::npos;
            if (end != std::string::npos)
                block.resize(end);
            if (!block.empty() && host_.write_handle(h, block) != 0)
                return "Insufficient disk space";
            if (!host_.command_done()) {
                stopped_ = true;  // a long copy can be stopped too; the target stays as it was
                return "Copy stopped";
            }
            if (block.size() < kBlock || end != std::string::npos)
                return "";
        }
    }

    // `temp` takes `dst`'s name; an old `dst` goes first under a name no
    // file has, and comes back if the new one cannot take its place.
    bool replace(const std::string& temp, const std::string& dst, bool exists) {
        using Op = SessionHost::PathOp;
        std::string old;
        if (exists) {
            uint16_t h;
            if (!new_file_beside(dst, &old, &h))
                return false;
            host_.close_handle(h);
            host_.path_op(Op::Delete, old, "");
            if (host_.path_op(Op::Rename, dst, old) != 0)
                return false;
        }
        if (host_.path_op(Op::Rename, temp, dst) != 0) {
            if (exists)
                host_.path_op(Op::Rename, old, dst);
            return false;
        }
        if (exists)
            host_.path_op(Op::Delete, old, "");
        return true;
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
    bool stdout_redirected_ = false;  // the command's handle 1 is a file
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
