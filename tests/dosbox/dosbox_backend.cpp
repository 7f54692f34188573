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
#include <unistd.h>

#include "tests/dosbox/launch.h"

namespace fs = std::filesystem;

namespace dostest {
namespace {

const int kTimeoutSeconds = 30;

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
        for (const char *d : {"c", "d", "h"})
            fs::create_directory(root / d);
        fs::copy_file(keyfeed_, root / "h" / "KEYFEED.EXE");
        auto prog = programs_.find(setup.program);
        if (prog != programs_.end())
            fs::copy_file(prog->second, root / "h" / setup.program);
        write_bytes(root / "h" / "KEYS.TXT", setup.keys);
        // KEYFEED ends with the program's exit code; the batch reads it back
        // the way a user's batch file would.
        write_bytes(root / "h" / "RC.BAT", errorlevel_ladder("h:\\"));
        write_bytes(root / "h" / "RUN.BAT", "@echo off\r\nh:\\KEYFEED.EXE h:\\KEYS.TXT h:\\" + setup.program +
                                                setup.tail + (setup.capture_stdout ? " >h:\\OUT.TXT" : "") +
                                                "\r\nCALL h:\\RC.BAT 1\r\n");
        for (const char *d : {"", "c", "d", "h"})
            fs::permissions(root / d, fs::perms::all);
        for (auto &e : fs::directory_iterator(root / "h"))
            fs::permissions(e.path(), fs::perms::all);
        for (const Fixture &f : setup.fixtures)
            place_fixture(root, f);

        DosboxRun run;
        run.dir = root;
        std::string c = (root / "c").string();
        if (setup.c_free_kib)
            c += " -freesize " + std::to_string(std::max(1u, setup.c_free_kib / 1024));
        run.mounts = {{'c', c}, {'d', (root / "d").string()}, {'h', (root / "h").string()}};
        run.autoexec = "c:\ncls\ncall h:\\RUN.BAT\n";
        run.timeout_seconds = kTimeoutSeconds;
        int status = run_dosbox(run);

        RunResult r;
        Bytes result = read_bytes(root / "h" / "RESULT.BIN");
        r.finished = WIFEXITED(status) && WEXITSTATUS(status) != 124 && result.size() >= 4;
        int errorlevel = read_errorlevel(root / "h" / "RC1.TXT");
        if (result.size() >= 4) {
            // The exit code as the batch saw it, when it agrees with what
            // DOS told KEYFEED.
            r.exit_code = errorlevel == result[0] ? errorlevel : -2;
            unsigned count = result[2] | result[3] << 8;
            for (unsigned i = 0; i < count; i++) {
                char name[16];
                std::snprintf(name, sizeof name, "S%03u.BIN", i);
                r.shots.push_back(parse_shot(read_bytes(root / "h" / name)));
            }
            r.final = parse_shot(read_bytes(root / "h" / "FINAL.BIN"));
        }
        r.files = drive_files(root, "cd");
        Bytes out = read_bytes(root / "h" / "OUT.TXT");
        r.stdout_text.assign(out.begin(), out.end());
        Bytes log = read_bytes(root / "dosbox.log");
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
