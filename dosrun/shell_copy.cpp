#include "dosrun/interpreter.h"

namespace emu::shell {

std::vector<Interpreter::CopyName> Interpreter::copy_names(const std::string& rest, bool* bad_switch) {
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

bool Interpreter::source_files(const CopyName& n, bool join, std::vector<CopySource>* out_files, int number) {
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

std::string Interpreter::canonical(const std::string& path) {
    std::string dir, name;
    split_path(path, &dir, &name);
    Spec s = spec_of(dir, false);
    return dir_of(s) + "\\" + upper(name);
}

void Interpreter::copy(const std::string& rest, int number) {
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

int Interpreter::copy_files(const std::vector<CopyName>& names, size_t sources, const CopyName& to, bool plus,
                            int number) {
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
        // One file, or in a directory (or by a template) the first source's name.
        const std::string& first = files[0].path;
        return copy_joined(files, target.path_for(first.substr(first.find_last_of("\\:") + 1)), ascii, list, number);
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

Interpreter::CopyTarget Interpreter::copy_target(const std::string& to) {
    CopyTarget t;
    t.spec = spec_of(to, false);
    t.into_dir = to.empty() || t.spec.pattern == "*.*";
    t.one_file = !t.into_dir && !has_wildcards(t.spec.pattern);
    return t;
}

bool Interpreter::copy_one(const CopySource& f, const std::string& dst, int number) {
    if (canonical(f.path) == canonical(dst)) {
        complain(number, "File cannot be copied onto itself", "File cannot be copied onto itself: " + f.path);
        return false;
    }
    return write_target({f}, dst, f.ascii, true, number);
}

int Interpreter::copy_joined(const std::vector<CopySource>& files, const std::string& dst, bool ascii, bool list,
                             int number) {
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

bool Interpreter::write_target(const std::vector<CopySource>& files, const std::string& dst, bool ascii, bool keep_time,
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

bool Interpreter::new_file_beside(const std::string& dst, std::string* temp, uint16_t* h) {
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

std::string Interpreter::fill(uint16_t h, const std::vector<CopySource>& files, bool ascii, bool keep_time) {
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

std::string Interpreter::stream(uint16_t in, uint16_t h, bool ascii) {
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

bool Interpreter::replace(const std::string& temp, const std::string& dst, bool exists) {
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

}  // namespace emu::shell
