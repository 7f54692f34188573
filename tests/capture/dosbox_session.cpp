#include "tests/capture/dosbox_session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "tests/dosbox/launch.h"

namespace fs = std::filesystem;

namespace captest {

using namespace dostest;

SessionResult RunSession(const std::map<std::string, std::string> &programs, const std::string &keyfeed,
                         const std::vector<Fixture> &fixtures, const std::vector<Step> &steps)
{
    char tmpl[] = "/tmp/kepcap-dosbox-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    for (const char *d : {"c", "d", "h"})
        fs::create_directory(root / d);
    for (const auto &[name, path] : programs)
        fs::copy_file(path, root / "h" / (name + ".EXE"));
    fs::copy_file(keyfeed, root / "h" / "KEYFEED.EXE");
    write_bytes(root / "h" / "RC.BAT", errorlevel_ladder("H:\\"));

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
            write_bytes(root / "h" / ("K" + n) / "KEYS.TXT", steps[i].keys);
            size_t space = steps[i].command.find(' ');
            std::string prog = steps[i].command.substr(0, space);
            std::string tail = space == std::string::npos ? "" : steps[i].command.substr(space);
            line = "H:\\KEYFEED.EXE H:\\K" + n + "\\KEYS.TXT H:\\" + prog + ".EXE" + tail;
        }
        run += line + " > H:\\OUT" + n + ".TXT\r\nCALL H:\\RC.BAT " + n + "\r\n";
    }
    write_bytes(root / "h" / "RUN.BAT", run);
    // As root DOSBox could write anything: it runs as "nobody", for whom
    // a read-only file is one.
    std::system(("chmod -R a+rwX " + root.string()).c_str());
    for (const Fixture &f : fixtures)
        place_fixture(root, f);
    DosboxRun session;
    session.dir = root;
    session.mounts = {{'c', (root / "c").string()}, {'d', (root / "d").string()}, {'h', (root / "h").string()}};
    session.autoexec = "c:\ncls\ncall h:\\RUN.BAT\n";
    session.timeout_seconds = 60;
    int status = run_dosbox(session);

    SessionResult r;
    for (size_t i = 0; i < steps.size(); i++) {
        std::string n = std::to_string(i + 1);
        StepOutcome o;
        Bytes out = read_bytes(root / "h" / ("OUT" + n + ".TXT"));
        o.out.assign(out.begin(), out.end());
        o.exit_code = read_errorlevel(root / "h" / ("RC" + n + ".TXT"));
        for (unsigned k = 0;; k++) {
            char name[16];
            std::snprintf(name, sizeof name, "S%03u.BIN", k);
            fs::path shot = root / "h" / ("K" + n) / name;
            if (!fs::exists(shot))
                break;
            o.shots.push_back(dostest::parse_shot(read_bytes(shot)));
        }
        r.steps.push_back(o);
    }
    r.files = drive_files(root, "cd");
    Bytes log = read_bytes(root / "dosbox.log");
    r.log = "dosbox session in " + root.string() + ", status " + std::to_string(status) + "\n" +
            std::string(log.begin(), log.end());
    if (!std::getenv("KEPCAP_KEEP_RUNS")) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return r;
}

}  // namespace captest
