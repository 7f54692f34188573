#include "dosbox_runner.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "tests/dosbox/launch.h"

namespace fs = std::filesystem;

namespace pgx_test {

std::vector<DosboxOutcome> RunInDosbox(const std::vector<std::string> &files,
                                       const std::vector<DosboxCommand> &commands)
{
    char tmpl[] = "/tmp/pgx-dosbox-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path c = dir / "c";
    fs::create_directory(c);
    for (const std::string &f : files)
        fs::copy_file(f, c / fs::path(f).filename());

    dostest::write_bytes(c / "RC.BAT", dostest::errorlevel_ladder(""));
    std::string run = "@ECHO OFF\r\n";
    for (size_t i = 0; i < commands.size(); i++) {
        std::string n = std::to_string(i + 1);
        run += commands[i].line + " > OUT" + n + ".TXT\r\nCALL RC.BAT " + n + "\r\n";
    }
    dostest::write_bytes(c / "RUN.BAT", run);

    dostest::DosboxRun session;
    session.dir = dir;
    session.mounts = {{'c', c.string()}};
    session.autoexec = "c:\nCALL RUN.BAT\n";
    session.timeout_seconds = 120;
    session.as_nobody = false;
    dostest::run_dosbox(session);

    std::vector<DosboxOutcome> outcomes(commands.size());
    for (size_t i = 0; i < commands.size(); i++) {
        std::string n = std::to_string(i + 1);
        dostest::Bytes out = dostest::read_bytes(c / ("OUT" + n + ".TXT"));
        outcomes[i].out.assign(out.begin(), out.end());
        outcomes[i].exit_code = dostest::read_errorlevel(c / ("RC" + n + ".TXT"));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return outcomes;
}

}  // namespace pgx_test
