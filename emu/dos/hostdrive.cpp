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

bool visible(const std::string& host) { return !host.empty() && host[0] != '.'; }

bool has_entry(const std::string& dir, const std::string& host) {
    struct stat st;
    return lstat((dir + "/" + host).c_str(), &st) == 0;
}

// How a path component stands to DOS's names: 0 an 8.3 name, 1 one DOS
// would cut, 3 none at all (a leading or second dot, a character DOS
// refuses). A wildcard pattern counts up to its first '*'.
int name_kind(const std::string& c) {
    if (c == "." || c == "..")
        return 0;
    for (char ch : c)
        if ((unsigned char)ch < 0x20 || std::string("\"+,/:;<=>[]|").find(ch) != std::string::npos)
            return 3;
    size_t dot = c.find('.');
    if (dot == 0 || (dot != std::string::npos && c.find('.', dot + 1) != std::string::npos))
        return 3;
    auto width = [](const std::string& part) { return std::min(part.size(), part.find('*')); };
    std::string base = c.substr(0, dot), ext = dot == std::string::npos ? "" : c.substr(dot + 1);
    return width(base) > 8 || width(ext) > 3 ? 1 : 0;
}

}  // namespace

void HostDrive::Names::bind(const std::string& host, const std::string& dos) {
    dos_of[host] = dos;
    host_of[dos] = host;
}

// The first alias of `host` that no host file has had in this directory.
std::string HostDrive::Names::alias(const std::string& n) const {
    size_t dot = n.rfind('.');
    std::string base, ext;
    for (size_t i = 0; i < (dot == std::string::npos ? n.size() : dot); i++)
        if (dos_char((unsigned char)n[i]))
            base.push_back(n[i]);
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < n.size() && ext.size() < 3; i++)
            if (dos_char((unsigned char)n[i]))
                ext.push_back(n[i]);
    base = upper(base.empty() ? "_" : base);
    ext = upper(ext);
    for (int k = 1;; k++) {
        std::string tail = "~" + std::to_string(k);
        std::string a = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
        if (!host_of.count(a))
            return a;
    }
}

// Binds the entries not bound yet: first the 8.3 names whose upper-case
// form is free, then aliases, each in the order of the host names.
void HostDrive::Names::bind_new(const std::vector<std::string>& entries) {
    for (const std::string& n : entries)
        if (visible(n) && !dos_of.count(n) && is_dos_name(n) && !host_of.count(upper(n)))
            bind(n, upper(n));
    for (const std::string& n : entries)
        if (visible(n) && !dos_of.count(n))
            bind(n, alias(n));
}

HostDrive::Names& HostDrive::names(const std::string& dir, std::vector<std::string>* seen) const {
    std::vector<std::string> now = entries(dir);
    Names& n = names_[dir];
    n.bind_new(now);
    if (seen)
        *seen = std::move(now);
    return n;
}

// The host name a DOS name stands for in dir: the entry bound to it (also
// one erased since, to be made again under its own name), else the DOS
// name itself for a new file.
std::string HostDrive::match_entry(const std::string& dir, const std::string& name) const {
    const Names& n = names(dir);
    auto it = n.host_of.find(name);
    return it == n.host_of.end() ? name : it->second;
}

int HostDrive::dos_component(const std::string& dir, const std::string& c, std::string* dos) const {
    int kind = name_kind(c);
    if (kind == 3)
        return 3;
    *dos = component(c);
    if (kind == 0)
        return 0;
    if (c.find_first_of("*?") != std::string::npos)
        return 2;
    // DOS would cut the name, as MS-DOS does; but not where the whole name
    // is a host file's: the cut would reach another file, or none, in its
    // stead.
    const Names& n = names(dir);
    for (const auto& [host, name] : n.dos_of)
        if (strcasecmp(host.c_str(), c.c_str()) == 0 && has_entry(dir, host))
            return 2;
    return 0;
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
    for (const Entry& e : HostDrive(dir).list(dir))
        if (e.host == name)
            return e.dos;
    return "";
}

std::vector<HostDrive::Entry> HostDrive::list(const std::string& dir) const {
    std::vector<std::string> seen;
    const Names& n = names(dir, &seen);
    std::vector<Entry> out;
    for (const std::string& host : seen)
        if (visible(host))
            out.push_back({n.dos_of.at(host), host});
    return out;
}

// Splits a path on one drive into its components from the drive's root,
// ".." and "." taken out; wildcards are no part of a path.
static int split(const std::string& cwd, const std::string& path, std::vector<std::string>* parts) {
    std::string p = path;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    if (p.find_first_of("*?") != std::string::npos)
        return 3;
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
            parts->push_back(c);
        }
        i = j + 1;
    }
    return 0;
}

// The host path of the components `parts` below the root, and their DOS
// names; 3 where a directory on the way is missing.
int HostDrive::host_components(const std::vector<std::string>& parts, std::string* host,
                               std::vector<std::string>* dos) const {
    std::string h = root_;
    for (size_t i = 0; i < parts.size(); i++) {
        std::string name;
        if (int err = dos_component(h, parts[i], &name))
            return i + 1 < parts.size() ? 3 : err;
        h += "/" + match_entry(h, name);
        dos->push_back(name);
        if (i + 1 < parts.size() && !is_dir(h))
            return 3;
    }
    *host = h;
    return 0;
}

static std::string joined(const std::vector<std::string>& parts, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += (i ? "\\" : "") + parts[i];
    return s;
}

int HostDrive::walk(const std::string& path, std::string* host, std::vector<std::string>* dos, bool is_dir) const {
    std::vector<std::string> parts;
    if (int err = split(cwd_, path, &parts))
        return err;
    if (int err = host_components(parts, host, dos))
        return err;
    size_t dirs = is_dir ? dos->size() : dos->empty() ? 0 : dos->size() - 1;
    return joined(*dos, dirs).size() > kMaxDirPath ? 3 : 0;
}

int HostDrive::resolve(const std::string& path, std::string* host, bool is_dir) const {
    std::vector<std::string> dos;
    return walk(path, host, &dos, is_dir);
}

int HostDrive::chdir(const std::string& path) {
    std::vector<std::string> dos;
    std::string h;
    if (int err = walk(path, &h, &dos, true))
        return err;
    if (!is_dir(h))
        return 3;
    cwd_ = joined(dos, dos.size());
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

int Drives::resolve(const std::string& dos_path, std::string* host, int* drive, bool is_dir) const {
    std::string p = dos_path;
    int n = split_drive(&p);
    if (n < 0)
        return 3;
    if (drive)
        *drive = n;
    return slots_[n]->resolve(p, host, is_dir);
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
