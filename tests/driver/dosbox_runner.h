// Runs DOS programs in a headless DOSBox (tests/dosbox/launch.h): one
// session, one batch file, every command's standard output redirected to a
// file and its exit code caught by the ERRORLEVEL ladder.
#pragma once
#include <string>
#include <vector>

namespace pgx_test {

struct DosboxCommand {
    std::string line;      // e.g. "PGX21 COM3"; output is redirected by the runner
};

struct DosboxOutcome {
    std::string out;       // bytes the command wrote to standard output
    int exit_code = -1;    // -1: the command did not run to its end
};

// Runs the commands one after another in one DOSBox session, with the
// files in `files` (host paths) copied to C:\. COM1 and COM2 are DOSBox's
// dummy ports (nothing answers on them); COM3 and COM4 are switched off.
std::vector<DosboxOutcome> RunInDosbox(const std::vector<std::string> &files,
                                       const std::vector<DosboxCommand> &commands);

}  // namespace pgx_test
