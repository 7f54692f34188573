#include "dosrun/interpreter.h"

namespace emu::shell {

const Interpreter::Command* Interpreter::builtin(const std::string& name) {
    static const Command kCommands[] = {
        {"REM", &Interpreter::rem},          {"ECHO", &Interpreter::echo},
        {"PAUSE", &Interpreter::pause},      {"GOTO", &Interpreter::go_to},
        {"IF", &Interpreter::if_command},    {"CALL", &Interpreter::call},
        {"SET", &Interpreter::set},          {"PATH", &Interpreter::path},
        {"VER", &Interpreter::ver},          {"CLS", &Interpreter::cls},
        {"EXIT", &Interpreter::exit},        {"DIR", &Interpreter::dir},
        {"TYPE", &Interpreter::type},        {"CD", &Interpreter::cd},
        {"CHDIR", &Interpreter::cd},         {"MD", &Interpreter::md},
        {"MKDIR", &Interpreter::md},         {"RD", &Interpreter::rd, true},
        {"RMDIR", &Interpreter::rd, true},   {"DEL", &Interpreter::del, true},
        {"ERASE", &Interpreter::del, true},  {"REN", &Interpreter::ren, true},
        {"RENAME", &Interpreter::ren, true}, {"COPY", &Interpreter::copy, true},
        {"SHIFT", &Interpreter::shift},
    };
    for (const Command& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

void Interpreter::execute(const std::string& line, int number) {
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
    if (const Command* c = builtin(name)) {
        if (c->changes_files && refused_on_cut_line(name, number))
            return;
        return (this->*c->run)(rest, number);
    }
    program(word, rest, number);
}

void Interpreter::rem(const std::string&, int) {}

void Interpreter::echo(const std::string& rest, int) {
    std::string arg = skip_separators(rest);
    if (arg.empty()) {
        out(echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else if (upper(trim(arg)) == "ON" || upper(trim(arg)) == "OFF") {
        echo_ = upper(trim(arg)) == "ON";
    } else {
        out(rest.substr(1) + "\r\n");
    }
}

void Interpreter::pause(const std::string&, int) {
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

void Interpreter::ask_terminate() {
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
            release_all();  // every level's memory given back
            return;
        }
        if (c == 'N') {
            host_.print("N\r\n");
            return;
        }
        host_.print("\r\n");
    }
}

bool Interpreter::condition(const std::string& s, bool* ok, std::string* after) {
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

bool Interpreter::compare(const std::string& s, bool* ok, std::string* after) {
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

bool Interpreter::exists(const std::string& f) {
    std::vector<DirEntry> found;
    if (!is_device(f))
        return host_.find_files(f, 0, &found) == 0 && !found.empty();
    std::string dir, name;
    split_path(f, &dir, &name);
    while (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':')
        dir.pop_back();
    if (dir.empty() || dir.back() == '\\' || dir.back() == ':')
        return true;  // the current directory, a root
    return host_.find_files(dir, kAttrDirectory, &found) == 0 && found.size() == 1 && (found[0].attr & kAttrDirectory);
}

void Interpreter::if_command(const std::string& rest, int number) {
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

std::string Interpreter::getenv(const std::string& name) const {
    for (const std::string& v : env_)
        if (upper(v.substr(0, v.find('='))) == name)
            return v.substr(v.find('=') + 1);
    return "";
}

bool Interpreter::setenv(const std::string& name, const std::string& value) {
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

void Interpreter::set(const std::string& rest, int number) {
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

void Interpreter::path(const std::string& rest, int number) {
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

void Interpreter::ver(const std::string&, int) { out("\r\nMS-DOS Version 5.00\r\n"); }

void Interpreter::cls(const std::string&, int) { host_.clear_screen(); }

void Interpreter::exit(const std::string&, int) { exited_ = true; }

std::string Interpreter::full_dir(int drive, const std::string& dir) {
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

Interpreter::Spec Interpreter::spec_of(const std::string& arg, bool any_extension) {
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
        if (host_.find_files(a, kAttrDirectory, &found) == 0 && found.size() == 1 && (found[0].attr & kAttrDirectory)) {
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

std::string Interpreter::dir_of(const Spec& s) {
    std::string d = s.dir;
    if (d.size() >= 2 && d[1] == ':')
        d = d.substr(2);
    if (d.size() > 1 && d.back() == '\\')
        d.pop_back();
    return full_dir(s.drive, d);
}

std::string Interpreter::dos_date(uint16_t date) {
    char t[16];
    std::snprintf(t, sizeof t, "%02u-%02u-%02u", (date >> 5) & 15u, date & 31u, (1980u + (date >> 9)) % 100);
    return t;
}

std::string Interpreter::dos_time(uint16_t time) {
    unsigned h = time >> 11, m = (time >> 5) & 63;
    char t[16];
    std::snprintf(t, sizeof t, "%2u:%02u%c", h % 12 == 0 ? 12 : h % 12, m, h < 12 ? 'a' : 'p');
    return t;
}

std::string Interpreter::dir_argument(const std::string& rest, bool* wide) {
    std::string arg;
    for (const std::string& w : words(rest)) {
        if (upper(w) == "/W")
            *wide = true;
        else if (w[0] != '/' && arg.empty())
            arg = w;
    }
    return arg;
}

std::string Interpreter::dir_row(const DirEntry& e) {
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
        std::snprintf(text, sizeof text, "%-8s %-3s %9lu %s  %s\r\n", name.c_str(), ext.c_str(), (unsigned long)e.size,
                      dos_date(e.date).c_str(), dos_time(e.time).c_str());
    return text;
}

void Interpreter::print_wide_name(const DirEntry& e, int* column) {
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

void Interpreter::print_dir_totals(size_t files, uint64_t bytes, int drive) {
    char text[96];
    std::snprintf(text, sizeof text, "%9zu file(s) %10llu bytes\r\n", files, (unsigned long long)bytes);
    out(text);
    std::snprintf(text, sizeof text, "%17s %10llu bytes free\r\n", "", (unsigned long long)host_.free_bytes(drive));
    out(text);
}

void Interpreter::dir(const std::string& rest, int number) {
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

void Interpreter::type(const std::string& rest, int number) {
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

void Interpreter::cd(const std::string& rest, int number) {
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

void Interpreter::md(const std::string& rest, int number) {
    std::string a = trim(rest);
    if (a.empty())
        return complain(number, "Required parameter missing", "Required parameter missing: MD");
    if (host_.path_op(SessionHost::PathOp::MakeDir, a, "") != 0)
        complain(number, "Unable to create directory", "Unable to create directory: " + a);
}

void Interpreter::rd(const std::string& rest, int number) {
    std::string a = trim(rest);
    if (a.empty())
        return complain(number, "Required parameter missing", "Required parameter missing: RD");
    if (host_.path_op(SessionHost::PathOp::RemoveDir, a, "") != 0)
        complain(number, "Invalid path, not directory,\r\nor directory not empty", "cannot remove " + a);
}

void Interpreter::del(const std::string& rest, int number) {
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

void Interpreter::ren(const std::string& rest, int number) {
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

std::string Interpreter::find_program(const std::string& word) {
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

void Interpreter::program(const std::string& word, const std::string& rest, int number, bool call) {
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

}  // namespace emu::shell
