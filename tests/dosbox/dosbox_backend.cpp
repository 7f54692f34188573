// The DOSBox backend.
//
// Each run gets a fresh host directory with drives C: and D: (the
// fixtures) and H: (KEYFEED, the program, the key script and the shots).
// When the tests run as root, DOSBox runs as "nobody" so that host file
// permissions make read-only files and undeletable directories real.
#include "tests/dosbox/dosbox_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dostest {
namespace {

const int kTimeoutSeconds = 30;
const uid_t kNobody = 65534;

Bytes read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path &p, const Bytes &b)
{
    std::ofstream out(p, std::ios::binary);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)toupper(c); });
    return s;
}

// "C:\\SUB\\A.SCN" -> <root>/c/SUB/A.SCN
fs::path host_path(const fs::path &root, const std::string &dos)
{
    fs::path p = root / std::string(1, (char)tolower(dos.at(0)));
    std::string rest = dos.substr(2);
    std::stringstream ss(rest);
    std::string part;
    while (std::getline(ss, part, '\\'))
        if (!part.empty())
            p /= part;
    return p;
}

class DosboxBackend : public Backend {
public:
    DosboxBackend(std::map<std::string, std::string> programs, std::string keyfeed)
        : programs_(std::move(programs)), keyfeed_(std::move(keyfeed))
    {
    }

    std::string name() const override { return "dosbox"; }

    RunResult run(const RunSetup &setup) override
    {
        char tmpl[] = "/tmp/kepview-dosbox-XXXXXX";
        fs::path root = mkdtemp(tmpl);
        fs::permissions(root, fs::perms::all);
        for (const char *d : {"c", "d", "h"}) {
            fs::create_directory(root / d);
            fs::permissions(root / d, fs::perms::all);
        }
        for (const Fixture &f : setup.fixtures)
            place(root, f);

        fs::copy_file(keyfeed_, root / "h" / "KEYFEED.EXE");
        auto prog = programs_.find(setup.program);
        if (prog != programs_.end())
            fs::copy_file(prog->second, root / "h" / setup.program);
        write_file(root / "h" / "KEYS.TXT", Bytes(setup.keys.begin(), setup.keys.end()));
        for (auto &e : fs::directory_iterator(root / "h"))
            fs::permissions(e.path(), fs::perms::all);

        std::ofstream conf(root / "run.conf");
        conf << "[sdl]\noutput=surface\n"
                "[dosbox]\nmachine=svga_s3\nmemsize=4\n"
                "[cpu]\ncore=normal\ncycles=max\n"
                "[mixer]\nnosound=true\n"
                "[autoexec]\n@echo off\n"
             << "mount c " << (root / "c").string();
        if (setup.c_free_kib)
            conf << " -freesize " << std::max(1u, setup.c_free_kib / 1024);
        conf << "\nmount d " << (root / "d").string() << "\n"
             << "mount h " << (root / "h").string() << "\n"
             << "c:\ncls\ncall h:\\RUN.BAT\nexit\n";
        conf.close();

        std::ofstream bat(root / "h" / "RUN.BAT", std::ios::binary);
        bat << "@echo off\r\n"
            << "h:\\KEYFEED.EXE h:\\KEYS.TXT h:\\" << setup.program << setup.tail
            << (setup.capture_stdout ? " >h:\\OUT.TXT" : "") << "\r\n";
        // KEYFEED ends with the program's exit code; the batch reads it back
        // the way a user's batch file would: the last true ERRORLEVEL test.
        for (int level = 0; level < 256; level++)
            bat << "IF ERRORLEVEL " << level << " SET EL=" << level << "\r\n";
        bat << "ECHO E%EL%>h:\\EL.TXT\r\n";
        bat.close();

        std::string cmd = "cd " + root.string() + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" +
                          root.string() + " timeout -k 5 " + std::to_string(kTimeoutSeconds) + " ";
        if (geteuid() == 0)
            cmd += "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
                   " --clear-groups ";
        cmd += "dosbox -conf run.conf -exit > dosbox.log 2>&1";
        int status = std::system(cmd.c_str());

        RunResult r;
        Bytes result = read_file(root / "h" / "RESULT.BIN");
        r.finished = WIFEXITED(status) && WEXITSTATUS(status) != 124 && result.size() >= 4;
        Bytes level = read_file(root / "h" / "EL.TXT");
        int errorlevel = level.size() > 1 ? std::atoi(std::string(level.begin() + 1, level.end()).c_str()) : -1;
        if (result.size() >= 4) {
            // The exit code as the batch saw it, when it agrees with what
            // DOS told KEYFEED.
            r.exit_code = errorlevel == result[0] ? errorlevel : -2;
            unsigned count = result[2] | result[3] << 8;
            for (unsigned i = 0; i < count; i++) {
                char name[16];
                std::snprintf(name, sizeof name, "S%03u.BIN", i);
                r.shots.push_back(parse_shot(read_file(root / "h" / name)));
            }
            r.final = parse_shot(read_file(root / "h" / "FINAL.BIN"));
        }
        for (const char *d : {"c", "d"}) {
            fs::path base = root / d;
            for (auto &e : fs::recursive_directory_iterator(base)) {
                if (!e.is_regular_file())
                    continue;
                std::string rel = fs::relative(e.path(), base).string();
                std::replace(rel.begin(), rel.end(), '/', '\\');
                r.files[upper(std::string(d) + ":\\" + rel)] = read_file(e.path());
            }
        }
        Bytes out = read_file(root / "h" / "OUT.TXT");
        r.stdout_text.assign(out.begin(), out.end());
        Bytes log = read_file(root / "dosbox.log");
        r.log = "dosbox run in " + root.string() + ": status " + std::to_string(status) + ", ERRORLEVEL " +
                std::to_string(errorlevel) + ", exit code from DOS " +
                (result.empty() ? std::string("none") : std::to_string(result[0])) + "\n" +
                std::string(log.begin(), log.end());

        if (!std::getenv("KEPVIEW_KEEP_RUNS")) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        return r;
    }

private:
    static void place(const fs::path &root, const Fixture &f)
    {
        fs::path p = host_path(root, f.path);
        fs::path dir = f.directory ? p : p.parent_path();
        std::vector<fs::path> created;
        for (fs::path d = dir; !fs::exists(d); d = d.parent_path())
            created.push_back(d);
        fs::create_directories(dir);
        for (const fs::path &d : created)
            ::chmod(d.c_str(), 0777);
        if (f.directory) {
            // Sticky: "nobody" may add files but not erase or rename ours.
            ::chmod(p.c_str(), f.undeletable ? 01777 : 0777);
            return;
        }
        write_file(p, f.bytes);
        ::chmod(p.c_str(), f.read_only ? 0444 : 0666);
    }

    std::map<std::string, std::string> programs_;
    std::string keyfeed_;
};

}  // namespace

std::unique_ptr<Backend> make_dosbox_backend(std::map<std::string, std::string> programs,
                                             std::string keyfeed)
{
    return std::make_unique<DosboxBackend>(std::move(programs), std::move(keyfeed));
}

}  // namespace dostest
