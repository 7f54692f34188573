// One headless DOSBox session running several commands one after another,
// as a user would type them: KEPCAP staying resident across the commands
// that follow it. Each command's standard output and exit code are caught;
// a command given a KEYFEED script runs under KEYFEED, which records the
// screen at each of its key reads. The files on C: and D: are read back
// at the end.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tests/dosbox/dos_run.h"

namespace captest {

using dostest::Bytes;
using dostest::Fixture;
using dostest::Shot;

struct Step {
    std::string command;    // "KEPCAP SHOTS.SCN": a program on H: and its tail
    std::string keys;       // a KEYFEED script: the command runs under KEYFEED
    bool batch = false;     // `command` is a batch line as typed ("CD \\WORK")
};

// A batch line as typed at the prompt.
inline Step Typed(const std::string &line) { return Step{line, "", true}; }

struct StepOutcome {
    std::string out;        // its standard output
    int exit_code = -1;     // -1: it did not run to its end
    std::vector<Shot> shots;
};

struct SessionResult {
    std::vector<StepOutcome> steps;
    std::map<std::string, Bytes> files;     // "C:\\KEP.SCN" -> bytes
    std::string log;

    const Bytes *file(const std::string &path) const
    {
        auto it = files.find(path);
        return it == files.end() ? nullptr : &it->second;
    }
};

// `programs` maps program names ("KEPCAP") to host executables, all put on
// H:; `keyfeed` is KEYFEED.EXE. The session starts in C:\ with drives C:
// and D: holding `fixtures`.
SessionResult RunSession(const std::map<std::string, std::string> &programs, const std::string &keyfeed,
                         const std::vector<Fixture> &fixtures, const std::vector<Step> &steps);

}  // namespace captest
