#include "dosrun/interpreter.h"

namespace emu::shell {

std::string Interpreter::redirect_name(const std::string& s, size_t* i) {
    while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t'))
        ++*i;
    size_t start = *i;
    while (*i < s.size() && !std::strchr(" \t<>|", s[*i]))
        ++*i;
    return s.substr(start, *i - start);
}

bool Interpreter::parse_stages(const std::string& line, std::vector<Stage>* stages) {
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

void Interpreter::run_line(const std::string& text, int number) {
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

bool Interpreter::pipe_file(std::string* path) {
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

void Interpreter::run_stage(const Stage& st, int number) {
    bool in = false, out_file = false;
    if (!st.out.empty() && refused_on_cut_line("the redirection to " + st.out, number))
        return;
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

bool Interpreter::redirect_input(const std::string& path) {
    uint16_t h;
    if (host_.open_file(path, 0, &h) != 0)
        return false;
    int err = host_.redirect_handle(0, h);
    host_.close_handle(h);
    return err == 0;
}

bool Interpreter::redirect_output(const std::string& path, bool append) {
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

bool Interpreter::read_line(std::string* out) {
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

}  // namespace emu::shell
