#include "tests/dosbox/launch.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/drive_tree.h"

namespace fs = std::filesystem;

namespace dosbox_test {
namespace {

const uid_t kNobody = 65534;

const char kMachine[] = "[sdl]\nautolock=false\noutput=surface\n"
                        "[dosbox]\nmachine=svga_s3\nmemsize=4\n"
                        "[cpu]\ncore=normal\ncycles=max\n"
                        "[mixer]\nnosound=true\n"
                        "[serial]\nserial1=dummy\nserial2=dummy\nserial3=disabled\nserial4=disabled\n";

}  // namespace

bool dosbox_available() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

int run_dosbox(const DosboxRun& run) {
    std::string conf = std::string(kMachine) + "[autoexec]\n@echo off\n";
    for (const auto& [letter, dir] : run.mounts)
        conf += std::string("mount ") + letter + " " + dir + "\n";
    conf += run.autoexec + "exit\n";
    write_bytes(run.dir / "run.conf", conf);

    std::string cmd = "cd " + run.dir.string() +
                      " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" + run.dir.string() + " timeout -k 5 " +
                      std::to_string(run.timeout_seconds) + " ";
    if (run.as_nobody && geteuid() == 0) {
        // DOSBox keeps its own settings under HOME.
        fs::permissions(run.dir, fs::perms::all);
        cmd +=
            "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) + " --clear-groups ";
    }
    cmd += "dosbox -conf run.conf -exit > dosbox.log 2>&1";
    return std::system(cmd.c_str());
}

std::string errorlevel_ladder(const std::string& dir) {
    std::string b = "@ECHO OFF\r\n";
    for (int n = 255; n >= 1; n--)
        b += "IF ERRORLEVEL " + std::to_string(n) + " GOTO L" + std::to_string(n) + "\r\n";
    b += "ECHO 0 > " + dir + "RC%1.TXT\r\nGOTO END\r\n";
    for (int n = 255; n >= 1; n--)
        b += ":L" + std::to_string(n) + "\r\nECHO " + std::to_string(n) + " > " + dir + "RC%1.TXT\r\nGOTO END\r\n";
    return b + ":END\r\n";
}

int read_errorlevel(const fs::path& file) {
    Bytes rc = read_bytes(file);
    return rc.empty() ? -1 : std::atoi(std::string(rc.begin(), rc.end()).c_str());
}

Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

void place_fixture(const fs::path& root, const Fixture& f) {
    fs::path p = common_test::host_path(root, f.path);
    fs::path dir = f.directory ? p : p.parent_path();
    std::vector<fs::path> created;
    for (fs::path d = dir; !fs::exists(d); d = d.parent_path())
        created.push_back(d);
    fs::create_directories(dir);
    for (const fs::path& d : created)
        ::chmod(d.c_str(), 0777);
    if (f.directory) {
        // Sticky: "nobody" may add files but not erase or rename ours.
        ::chmod(p.c_str(), f.undeletable ? 01777 : 0777);
        return;
    }
    write_bytes(p, std::string(f.bytes.begin(), f.bytes.end()));
    ::chmod(p.c_str(), f.read_only ? 0444 : 0666);
}

}  // namespace dosbox_test
