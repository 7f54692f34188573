#include "dosrun/programs.h"

#include <dirent.h>
#include <strings.h>

#include <vector>

#include "dosrun/dosrun.h"
#include "emu/dos/hostdrive.h"

namespace dosrun {

namespace {

bool has_extension(const std::string& name) {
    size_t s = name.find_last_of("\\/:");
    return name.find('.', s == std::string::npos ? 0 : s + 1) != std::string::npos;
}

// A host path: as given, else its name in any case, with .COM, .EXE or
// .BAT when it has no extension.
Lookup find_on_host(const std::string& path, Program* out) {
    if (is_directory(path))
        return Lookup::Directory;
    size_t s = path.rfind('/');
    std::string dir = s == std::string::npos ? "" : path.substr(0, s + 1), base = path.substr(s + 1);
    if (is_file(path)) {
        *out = {dir.empty() ? "./" + path : path, path, base};
        return Lookup::Found;
    }
    std::vector<std::string> tries = {base};
    if (!has_extension(base))
        tries = {base + ".COM", base + ".EXE", base + ".BAT"};
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
        while (dirent* e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }
    for (const std::string& t : tries)
        for (const std::string& n : names)
            if (strcasecmp(n.c_str(), t.c_str()) == 0 && is_file(dir + n)) {
                *out = {dir.empty() ? "./" + n : dir + n, dir + n, n};
                return Lookup::Found;
            }
    return Lookup::NotFound;
}

}  // namespace

Lookup find_on_drives(Machine& m, const std::string& name, Program* out) {
    std::vector<std::string> tries;
    if (has_extension(name))
        tries = {name};
    else
        tries = {name + ".COM", name + ".EXE", name + ".BAT", name};
    for (const std::string& t : tries) {
        std::string host = m.drives().host_path(t);
        if (host.empty())
            continue;
        if (is_directory(host)) {
            if (&t == &tries.back())
                return Lookup::Directory;
            continue;
        }
        if (is_file(host)) {
            size_t s = t.find_last_of("\\:");
            *out = {t, host, HostDrive::component(s == std::string::npos ? t : t.substr(s + 1))};
            return Lookup::Found;
        }
    }
    return Lookup::NotFound;
}

Lookup find_program(Machine& m, const std::string& name, Program* out) {
    if (name.find('/') != std::string::npos)
        return find_on_host(name, out);
    Lookup l = find_on_drives(m, name, out);
    if (l == Lookup::NotFound && is_file(name))
        return find_on_host("./" + name, out);
    return l;
}

}  // namespace dosrun
