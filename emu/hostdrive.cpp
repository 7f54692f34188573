#include "hostdrive.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace emu {

namespace {

bool is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds the host entry in dir whose name equals name ignoring case.
std::string match_entry(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.c_str());
    std::string found = name;
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string HostDrive::component(const std::string& c) {
    if (c == "." || c == "..") return c;
    std::string up;
    for (char ch : c) up.push_back(ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch);
    size_t dot = up.find('.');
    std::string name = up.substr(0, dot), ext = dot == std::string::npos ? "" : up.substr(dot + 1);
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    return ext.empty() ? name : name + "." + ext;
}

// Splits a path on one drive into its components from the drive's root.
static int split(const std::string& cwd, const std::string& path, std::vector<std::string>* parts) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.empty() || p[0] != '\\') p = "\\" + cwd + (cwd.empty() ? "" : "\\") + p;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('\\', i);
        if (j == std::string::npos) j = p.size();
        std::string c = p.substr(i, j - i);
        if (c == "..") {
            if (parts->empty()) return 3;
            parts->pop_back();
        } else if (!c.empty() && c != ".") {
            for (char ch : c)
                if ((unsigned char)ch < 0x20 || std::string("\"*+,/:;<=>?[]|").find(ch) != std::string::npos)
                    return 3;
            parts->push_back(HostDrive::component(c));
        }
        i = j + 1;
    }
    return 0;
}

int HostDrive::resolve(const std::string& path, std::string* host) const {
    std::vector<std::string> parts;
    if (int err = split(cwd_, path, &parts)) return err;
    std::string h = root_;
    for (size_t i = 0; i < parts.size(); i++) {
        h += "/" + match_entry(h, parts[i]);
        if (i + 1 < parts.size() && !is_dir(h)) return 3;
    }
    *host = h;
    return 0;
}

int HostDrive::chdir(const std::string& path) {
    std::vector<std::string> parts;
    if (int err = split(cwd_, path, &parts)) return err;
    std::string h;
    if (int err = resolve(path, &h)) return err;
    if (!is_dir(h)) return 3;
    std::string c;
    for (auto& p : parts) c += (c.empty() ? "" : "\\") + p;
    cwd_ = c;
    return 0;
}

void Drives::map(int n, const std::string& root) {
    if (n >= 0 && n < kLetters) slots_[n].reset(new HostDrive(root));
}

bool Drives::select(int n) {
    if (!valid(n)) return false;
    current_ = n;
    return true;
}

int Drives::last_drive() const {
    int last = 5;
    for (int n = 0; n < kLetters; n++)
        if (slots_[n] && n + 1 > last) last = n + 1;
    return last;
}

int Drives::split_drive(std::string* path) const {
    if (path->size() < 2 || (*path)[1] != ':') return valid(current_) ? current_ : -1;
    char letter = (*path)[0];
    int n = letter >= 'a' && letter <= 'z' ? letter - 'a' : letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
    if (!valid(n)) return -1;
    path->erase(0, 2);
    return n;
}

int Drives::resolve(const std::string& dos_path, std::string* host, int* drive) const {
    std::string p = dos_path;
    int n = split_drive(&p);
    if (n < 0) return 3;
    if (drive) *drive = n;
    return slots_[n]->resolve(p, host);
}

int Drives::chdir(const std::string& dos_path) {
    std::string p = dos_path;
    int n = split_drive(&p);
    if (n < 0) return 3;
    return slots_[n]->chdir(p);
}

}  // namespace emu
