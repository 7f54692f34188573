#include "tests/capture/dosbox_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/drive_tree.h"

namespace fs = std::filesystem;

namespace captest {
namespace {

const uid_t kNobody = 65534;

Bytes slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path &p, const std::string &s)
{
    std::ofstream out(p, std::ios::binary);
    out << s;
}

using drive_tree::host_path;

void place(const fs::path &root, const Fixture &f)
{
    fs::path p = host_path(root, f.path);
    fs::create_directories(f.directory ? p : p.parent_path());
    if (f.directory)
        return;
    spit(p, std::string(f.bytes.begin(), f.bytes.end()));
    ::chmod(p.c_str(), f.read_only ? 0444 : 0666);
}

// CALL H:\RC.BAT n writes the exit code of the command before it to
// H:\RCn.TXT. DOS only tests "at least", so the ladder goes from 255 down.
std::string exit_code_ladder()
{
    std::string b = "@ECHO OFF\r\n";
    for (int n = 255; n >= 1; n--)
        b += "IF ERRORLEVEL " + std::to_string(n) + " GOTO L" + std::to_string(n) + "\r\n";
    b += "ECHO 0 > H:\\RC%1.TXT\r\nGOTO END\r\n";
    for (int n = 255; n >= 1; n--)
        b += ":L" + std::to_string(n) + "\r\nECHO " + std::to_string(n) + " > H:\\RC%1.TXT\r\nGOTO END\r\n";
    return b + ":END\r\n";
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)toupper(c); });
    return s;
}

}  // namespace

bool DosboxAvailable() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

SessionResult RunSession(const std::map<std::string, std::string> &programs, const std::string &keyfeed,
                         const std::vector<Fixture> &fixtures, const std::vector<Step> &steps)
{
    char tmpl[] = "/tmp/kepcap-dosbox-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    for (const char *d : {"c", "d", "h"})
        fs::create_directory(root / d);
    for (const Fixture &f : fixtures)
        place(root, f);
    for (const auto &[name, path] : programs)
        fs::copy_file(path, root / "h" / (name + ".EXE"));
    fs::copy_file(keyfeed, root / "h" / "KEYFEED.EXE");
    spit(root / "h" / "RC.BAT", exit_code_ladder());

    std::string run = "@ECHO OFF\r\n";
    for (size_t i = 0; i < steps.size(); i++) {
        std::string n = std::to_string(i + 1);
        std::string line = "H:\\" + steps[i].command;
        if (steps[i].batch) {
            run += steps[i].command + "\r\n";
            continue;
        }
        if (!steps[i].keys.empty()) {
            fs::create_directory(root / "h" / ("K" + n));
            spit(root / "h" / ("K" + n) / "KEYS.TXT", steps[i].keys);
            size_t space = steps[i].command.find(' ');
            std::string prog = steps[i].command.substr(0, space);
            std::string tail = space == std::string::npos ? "" : steps[i].command.substr(space);
            line = "H:\\KEYFEED.EXE H:\\K" + n + "\\KEYS.TXT H:\\" + prog + ".EXE" + tail;
        }
        run += line + " > H:\\OUT" + n + ".TXT\r\nCALL H:\\RC.BAT " + n + "\r\n";
    }
    spit(root / "h" / "RUN.BAT", run);
    spit(root / "run.conf", "[sdl]\nautolock=false\n"
                            "[dosbox]\nmachine=svga_s3\nmemsize=4\n"
                            "[cpu]\ncore=normal\ncycles=max\n"
                            "[mixer]\nnosound=true\n"
                            "[autoexec]\n@echo off\nmount c " + (root / "c").string() +
                                "\nmount d " + (root / "d").string() + "\nmount h " + (root / "h").string() +
                                "\nc:\ncls\ncall h:\\RUN.BAT\nexit\n");
    // As root DOSBox could write anything: run it as "nobody" so that a
    // read-only file is one.
    std::string cmd;
    if (geteuid() == 0) {
        std::system(("chmod -R a+rwX " + root.string()).c_str());
        for (const Fixture &f : fixtures)
            if (f.read_only)
                ::chmod(host_path(root, f.path).c_str(), 0444);
        cmd = "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
              " --clear-groups ";
    }
    cmd = "cd " + root.string() + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" + root.string() +
          " timeout -k 5 60 " + cmd + "dosbox -conf run.conf -exit > dosbox.log 2>&1";
    int status = std::system(cmd.c_str());

    SessionResult r;
    for (size_t i = 0; i < steps.size(); i++) {
        std::string n = std::to_string(i + 1);
        StepOutcome o;
        Bytes out = slurp(root / "h" / ("OUT" + n + ".TXT"));
        o.out.assign(out.begin(), out.end());
        Bytes rc = slurp(root / "h" / ("RC" + n + ".TXT"));
        if (!rc.empty())
            o.exit_code = std::atoi(std::string(rc.begin(), rc.end()).c_str());
        for (unsigned k = 0;; k++) {
            char name[16];
            std::snprintf(name, sizeof name, "S%03u.BIN", k);
            fs::path shot = root / "h" / ("K" + n) / name;
            if (!fs::exists(shot))
                break;
            o.shots.push_back(dostest::parse_shot(slurp(shot)));
        }
        r.steps.push_back(o);
    }
    for (const char *d : {"c", "d"})
        for (auto &e : fs::recursive_directory_iterator(root / d)) {
            if (!e.is_regular_file())
                continue;
            std::string rel = fs::relative(e.path(), root / d).string();
            std::replace(rel.begin(), rel.end(), '/', '\\');
            r.files[upper(std::string(d) + ":\\" + rel)] = slurp(e.path());
        }
    Bytes log = slurp(root / "dosbox.log");
    r.log = "dosbox session in " + root.string() + ", status " + std::to_string(status) + "\n" +
            std::string(log.begin(), log.end());
    if (!std::getenv("KEPCAP_KEEP_RUNS")) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return r;
}

}  // namespace captest
