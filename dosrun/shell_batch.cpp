#include <algorithm>

#include "dosrun/interpreter.h"

namespace emu::shell {

bool Interpreter::load(const std::string& path, const std::string& name, const std::vector<std::string>& args,
                       bool call) {
    std::string probe;
    if (!host_.read_batch(path, 0, 1, &probe))
        return false;
    Batch b;
    b.path = path;
    b.file = full_path(path);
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

std::string Interpreter::full_path(const std::string& path) {
    if (path.find('/') != std::string::npos)
        return path;
    std::string dir, name;
    split_path(path, &dir, &name);
    bool lettered = dir.size() >= 2 && dir[1] == ':';
    int drive = lettered ? toupper(dir[0]) - 'A' : host_.current_drive();
    std::string d = lettered ? dir.substr(2) : dir;
    if (d.size() > 1 && d.back() == '\\')
        d.pop_back();
    std::string full = full_dir(drive, d);
    return full + (full.back() == '\\' ? "" : "\\") + name;
}

bool Interpreter::take_memory(Batch* b) {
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

void Interpreter::pop_batch() {
    if (stack_.back().memory)
        host_.free_memory(stack_.back().memory);
    stack_.pop_back();
}

void Interpreter::release_all() {
    while (!stack_.empty())
        pop_batch();
}

bool Interpreter::next_line(const std::string& path, uint32_t* offset, std::string* line, bool* cut) {
    line->clear();
    if (cut)
        *cut = false;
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
            else if (c != '\r' && cut)
                *cut = true;
        }
        *offset += uint32_t(chunk.size());
    }
    return any && !line->empty();
}

void Interpreter::run_batches() {
    while (!stack_.empty() && !stopped_ && !exited_) {
        Batch& b = stack_.back();
        std::string text;
        bool cut = false;
        if (!next_line(b.file, &b.offset, &text, &cut)) {
            pop_batch();
            continue;
        }
        int number = ++b.number;
        text = expand(text);
        line_cut_ = cut || text.size() > kMaxLine;
        text.resize(std::min(text.size(), kMaxLine));
        line(text, number);
        line_cut_ = false;
        if (!host_.command_done()) {
            stopped_ = true;
        } else if (!stack_.empty() && host_.take_break()) {
            host_.print("^C\r\n");
            ask_terminate();
        }
    }
    if (stopped_ || exited_)
        release_all();
}

std::string Interpreter::expand(const std::string& s) const {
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
    return out;
}

bool Interpreter::refused_on_cut_line(const std::string& what, int number) {
    if (!line_cut_)
        return false;
    complain(number, "Line too long - " + what + " not run",
             "the line is longer than " + std::to_string(kMaxLine) + " bytes and DOS cuts it; " + what +
                 " on a cut name could reach another file, so it is not run");
    return true;
}

void Interpreter::line(std::string text, int number) {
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

void Interpreter::go_to(const std::string& rest, int number) {
    if (stack_.empty())
        return;
    Batch& b = stack_.back();
    std::string want = label_key(rest);
    uint32_t offset = 0;
    std::string text;
    for (int n = 1; !want.empty() && next_line(b.file, &offset, &text); n++) {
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

void Interpreter::shift(const std::string&, int) {
    if (!stack_.empty() && !stack_.back().params.empty())
        stack_.back().params.erase(stack_.back().params.begin());
}

void Interpreter::call(const std::string& rest, int number) {
    std::string r;
    std::string word = first_word(skip_separators(rest), &r);
    if (word.empty())
        return;
    program(word, r, number, true);
}

}  // namespace emu::shell
