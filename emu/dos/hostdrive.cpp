#include "emu/dos/hostdrive.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace emu {

namespace {

bool is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

// Characters a DOS file name may hold besides letters and digits.
bool dos_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80 ||
           std::string("!#$%&'()-@^_`{}~").find(char(c)) != std::string::npos;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// DOS names of the entries of a host directory that are not 8.3 names.
std::map<std::string, std::string> aliases(const std::vector<std::string>& names) {
    std::set<std::string> taken;
    for (const std::string& n : names)
        if (HostDrive::is_dos_name(n))
            taken.insert(upper(n));
    std::map<std::string, std::string> out;
    for (const std::string& n : names) {
        if (n.empty() || n[0] == '.' || HostDrive::is_dos_name(n))
            continue;
        size_t dot = n.rfind('.');
        std::string base, ext;
        for (size_t i = 0; i < (dot == std::string::npos ? n.size() : dot); i++)
            if (dos_char((unsigned char)n[i]))
                base.push_back(n[i]);
        if (dot != std::string::npos)
            for (size_t i = dot + 1; i < n.size() && ext.size() < 3; i++)
                if (dos_char((unsigned char)n[i]))
                    ext.push_back(n[i]);
        base = upper(base);
        ext = upper(ext);
        if (base.empty())
            base = "_";
        for (int k = 1; k < 1000000; k++) {
            std::string tail = "~" + std::to_string(k);
            std::string a = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
            if (taken.insert(a).second) {
                out[n] = a;
                break;
            }
        }
    }
    return out;
}

}  // namespace

// The host entry in dir whose name equals name ignoring case; else the
// host name the session knew under this DOS name (a file erased since, to
// be made again under its own name); else the entry whose alias it is.
// A DOS name that differs from its host name is remembered.
std::string HostDrive::match_entry(const std::string& dir, const std::string& name) const {
    std::vector<std::string> names = entries(dir);
    std::string key = dir + '/' + name;
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
            if (n != name)
                known_[key] = n;
            return n;
        }
    auto k = known_.find(key);
    if (k != known_.end())
        return k->second;
    if (name.find('~') != std::string::npos)
        for (auto& [host, alias] : aliases(names))
            if (alias == name) {
                known_[key] = host;
                return host;
            }
    return name;
}

std::string HostDrive::component(const std::string& c) {
    if (c == "." || c == "..")
        return c;
    std::string up;
    for (char ch : c)
        up.push_back(ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch);
    size_t dot = up.find('.');
    std::string name = up.substr(0, dot), ext = dot == std::string::npos ? "" : up.substr(dot + 1);
    if (name.size() > 8)
        name.resize(8);
    if (ext.size() > 3)
        ext.resize(3);
    return ext.empty() ? name : name + "." + ext;
}

bool HostDrive::is_dos_name(const std::string& n) {
    if (n == "." || n == "..")
        return true;
    size_t dot = n.find('.');
    size_t base = dot == std::string::npos ? n.size() : dot;
    if (base == 0 || base > 8)
        return false;
    if (dot != std::string::npos && (n.size() - dot - 1 > 3 || n.find('.', dot + 1) != std::string::npos))
        return false;
    for (size_t i = 0; i < n.size(); i++)
        if (i != dot && !dos_char((unsigned char)n[i]))
            return false;
    return true;
}

std::string HostDrive::dos_name(const std::string& dir, const std::string& name) {
    if (is_dos_name(name))
        return upper(name);
    auto all = aliases(entries(dir));
    auto it = all.find(name);
    return it == all.end() ? "" : it->second;
}

std::vector<HostDrive::Entry> HostDrive::list(const std::string& dir) {
    std::vector<std::string> names = entries(dir);
    auto alias = aliases(names);
    std::vector<Entry> out;
    for (const std::string& n : names) {
        if (n.empty() || n[0] == '.')
            continue;
        auto it = alias.find(n);
        out.push_back({it == alias.end() ? upper(n) : it->second, n});
    }
    return out;
}

// Splits a path on one drive into its components from the drive's root.
static int split(const std::string& cwd, const std::string& path, std::vector<std::string>* parts) {
    std::string p = path;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    if (p.empty() || p[0] != '\\')
        p = "\\" + cwd + (cwd.empty() ? "" : "\\") + p;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('\\', i);
        if (j == std::string::npos)
            j = p.size();
        std::string c = p.substr(i, j - i);
        if (c == "..") {
            if (parts->empty())
                return 3;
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
    if (int err = split(cwd_, path, &parts))
        return err;
    std::string h = root_;
    for (size_t i = 0; i < parts.size(); i++) {
        h += "/" + match_entry(h, parts[i]);
        if (i + 1 < parts.size() && !is_dir(h))
            return 3;
    }
    *host = h;
    return 0;
}

int HostDrive::chdir(const std::string& path) {
    std::vector<std::string> parts;
    if (int err = split(cwd_, path, &parts))
        return err;
    std::string h;
    if (int err = resolve(path, &h))
        return err;
    if (!is_dir(h))
        return 3;
    std::string c;
    for (auto& p : parts)
        c += (c.empty() ? "" : "\\") + p;
    cwd_ = c;
    return 0;
}

void Drives::map(int n, const std::string& root) {
    if (n >= 0 && n < kLetters)
        slots_[n].reset(new HostDrive(root));
}

bool Drives::select(int n) {
    if (!valid(n))
        return false;
    current_ = n;
    return true;
}

int Drives::last_drive() const {
    int last = 5;
    for (int n = 0; n < kLetters; n++)
        if (slots_[n] && n + 1 > last)
            last = n + 1;
    return last;
}

int Drives::split_drive(std::string* path) const {
    if (path->size() < 2 || (*path)[1] != ':')
        return valid(current_) ? current_ : -1;
    char letter = (*path)[0];
    int n = letter >= 'a' && letter <= 'z' ? letter - 'a' : letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
    if (!valid(n))
        return -1;
    path->erase(0, 2);
    return n;
}

int Drives::resolve(const std::string& dos_path, std::string* host, int* drive) const {
    std::string p = dos_path;
    int n = split_drive(&p);
    if (n < 0)
        return 3;
    if (drive)
        *drive = n;
    return slots_[n]->resolve(p, host);
}

int Drives::chdir(const std::string& dos_path) {
    std::string p = dos_path;
    int n = split_drive(&p);
    if (n < 0)
        return 3;
    return slots_[n]->chdir(p);
}

std::string Drives::host_path(const std::string& dos_path) const {
    std::string h;
    resolve(dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path : "C:" + dos_path, &h);
    return h;
}

void Drives::write_file(const std::string& dos_path, const std::string& bytes) const {
    std::ofstream(host_path(dos_path), std::ios::binary) << bytes;
}

std::string Drives::read_file(const std::string& dos_path) const {
    std::ifstream in(host_path(dos_path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Drives::file_exists(const std::string& dos_path) const { return std::filesystem::exists(host_path(dos_path)); }

}  // namespace emu
