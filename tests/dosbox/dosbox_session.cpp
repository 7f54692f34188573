#include "tests/dosbox/dosbox_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/dosbox/launch.h"

namespace fs = std::filesystem;

namespace dosbox_test {

namespace {

// Drive H: holds the programs, KEYFEED and the errorlevel ladder RC.BAT.
void put_programs(const fs::path& h, const Session& session) {
    for (const auto& [name, path] : session.programs)
        fs::copy_file(path, h / (name + ".EXE"));
    if (!session.keyfeed.empty())
        fs::copy_file(session.keyfeed, h / "KEYFEED.EXE");
    write_bytes(h / "RC.BAT", errorlevel_ladder("H:\\"));
}

// The RUN.BAT line for step n: the program, under KEYFEED when the step is
// fed keys (whose script goes to H:\Kn\KEYS.TXT), its output to H:\OUTn.TXT
// unless it goes to the screen.
std::string step_line(const fs::path& h, const Step& step, const std::string& n) {
    std::string line = "H:\\" + step.command;
    if (step.fed || !step.keys.empty()) {
        // KEYFEED writes its shots next to the script.
        fs::create_directory(h / ("K" + n));
        write_bytes(h / ("K" + n) / "KEYS.TXT", step.keys);
        size_t space = step.command.find(' ');
        std::string prog = step.command.substr(0, space);
        std::string tail = space == std::string::npos ? "" : step.command.substr(space);
        line = "H:\\KEYFEED.EXE H:\\K" + n + "\\KEYS.TXT H:\\" + prog + ".EXE" + tail;
    }
    if (!step.to_screen)
        line += " > H:\\OUT" + n + ".TXT";
    return line;
}

// RUN.BAT: every step, each program's errorlevel kept in H:\RCn.TXT.
std::string run_batch(const fs::path& h, const Session& session) {
    std::string run = "@ECHO OFF\r\n";
    for (size_t i = 0; i < session.steps.size(); i++) {
        const Step& step = session.steps[i];
        std::string n = std::to_string(i + 1);
        if (step.batch)
            run += step.command + "\r\n";
        else
            run += step_line(h, step, n) + "\r\nCALL H:\\RC.BAT " + n + "\r\n";
    }
    return run;
}

int run_dosbox_on(const fs::path& root, const Session& session) {
    DosboxRun dosbox;
    dosbox.dir = root;
    std::string c = (root / "c").string();
    if (session.c_free_kib)
        c += " -freesize " + std::to_string(std::max(1u, session.c_free_kib / 1024));
    dosbox.mounts = {{'c', c}, {'d', (root / "d").string()}, {'h', (root / "h").string()}};
    dosbox.autoexec = "c:\ncls\ncall h:\\RUN.BAT\n";
    dosbox.timeout_seconds = session.timeout_seconds;
    return run_dosbox(dosbox);
}

// What step n left on H:: its output, errorlevel and KEYFEED's shots.
StepOutcome step_outcome(const fs::path& h, const std::string& n) {
    StepOutcome o;
    Bytes out = read_bytes(h / ("OUT" + n + ".TXT"));
    o.out.assign(out.begin(), out.end());
    o.exit_code = read_errorlevel(h / ("RC" + n + ".TXT"));
    fs::path fed = h / ("K" + n);
    for (unsigned k = 0;; k++) {
        char name[16];
        std::snprintf(name, sizeof name, "S%03u.BIN", k);
        if (!fs::exists(fed / name))
            break;
        o.shots.push_back(parse_shot(read_bytes(fed / name)));
    }
    o.final = parse_shot(read_bytes(fed / "FINAL.BIN"));
    o.result = read_bytes(fed / "RESULT.BIN");
    return o;
}

}  // namespace

SessionResult run_session(const Session& session) {
    char tmpl[] = "/tmp/kep-dosbox-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    fs::path h = root / "h";
    for (const char* d : {"c", "d", "h"})
        fs::create_directory(root / d);
    put_programs(h, session);
    write_bytes(h / "RUN.BAT", run_batch(h, session));

    // DOSBox runs as "nobody" (launch.h): everything open to it but what
    // the fixtures say.
    std::system(("chmod -R a+rwX " + root.string()).c_str());
    for (const Fixture& f : session.fixtures)
        place_fixture(root, f);
    int status = run_dosbox_on(root, session);

    SessionResult r;
    r.timed_out = !WIFEXITED(status) || WEXITSTATUS(status) == 124;
    for (size_t i = 0; i < session.steps.size(); i++)
        r.steps.push_back(step_outcome(h, std::to_string(i + 1)));
    r.files = drive_files(root, "cd");
    Bytes log = read_bytes(root / "dosbox.log");
    r.log = "dosbox session in " + root.string() + ", status " + std::to_string(status) + "\n" +
            std::string(log.begin(), log.end());
    if (!std::getenv("KEP_KEEP_RUNS")) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return r;
}

}  // namespace dosbox_test
