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

static int split(const std::string& cwd, const std::string& dos_path, std::vector<std::string>* parts) {
    std::string p = dos_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.size() >= 2 && p[1] == ':') {
        char drive = p[0];
        if (drive != 'c' && drive != 'C') return 3;
        p = p.substr(2);
    }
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

int HostDrive::resolve(const std::string& dos_path, std::string* host) const {
    std::vector<std::string> parts;
    if (int err = split(cwd_, dos_path, &parts)) return err;
    std::string h = root_;
    for (size_t i = 0; i < parts.size(); i++) {
        h += "/" + match_entry(h, parts[i]);
        if (i + 1 < parts.size() && !is_dir(h)) return 3;
    }
    *host = h;
    return 0;
}

int HostDrive::chdir(const std::string& dos_path) {
    std::vector<std::string> parts;
    if (int err = split(cwd_, dos_path, &parts)) return err;
    std::string h;
    if (int err = resolve(dos_path, &h)) return err;
    if (!is_dir(h)) return 3;
    std::string c;
    for (auto& p : parts) c += (c.empty() ? "" : "\\") + p;
    cwd_ = c;
    return 0;
}

}  // namespace emu
