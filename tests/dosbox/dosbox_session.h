// One headless DOSBox session running several commands one after another,
// as a user would type them: a resident program (KEPCAP) staying resident
// across the commands that follow it. Each command's standard output and
// exit code are caught; a command given a KEYFEED script runs under
// KEYFEED, which records the screen at each of its key reads. The files on
// C: and D: are read back at the end. The viewer's DOSBox backend is a
// session of one command; PGX21's and PGXPROG's DOSBox tests are sessions
// of their command lines.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tests/dosbox/dos_run.h"

namespace dosbox_test {

struct Step {
    std::string command;     // "KEPCAP SHOTS.SCN": a program on H: and its tail
    std::string keys;        // a KEYFEED script: the command runs under KEYFEED
    bool batch = false;      // `command` is a batch line as typed ("CD \\WORK")
    bool fed = false;        // under KEYFEED even with no keys
    bool to_screen = false;  // standard output left on the screen, not caught
};

// A batch line as typed at the prompt.
inline Step typed(const std::string& line) { return Step{line, "", true}; }

struct StepOutcome {
    std::string out;     // its standard output
    int exit_code = -1;  // as the batch saw it; -1: it did not run to its end
    // Under KEYFEED: the screens at its key reads and after the program
    // ended, and its RESULT.BIN (exit code from DOS, how it ended, key
    // reads; empty when KEYFEED did not get to write it).
    std::vector<Shot> shots;
    Shot final;
    Bytes result;
};

struct Session {
    // Program names ("KEPCAP") and their host executables, all put on H:
    // (as KEPCAP.EXE).
    std::map<std::string, std::string> programs;
    std::string keyfeed;            // KEYFEED.EXE, for steps under KEYFEED
    std::vector<Fixture> fixtures;  // on C: and D:; the session starts in C:\ .
    std::vector<Step> steps;
    unsigned c_free_kib = 0;  // free space on C: (0: plenty)
    int timeout_seconds = 60;
};

struct SessionResult {
    bool timed_out = false;  // DOSBox was ended from outside
    std::vector<StepOutcome> steps;
    std::map<std::string, Bytes> files;  // "C:\\KEP.SCN" -> bytes
    std::string log;

    const Bytes* file(const std::string& path) const {
        auto it = files.find(path);
        return it == files.end() ? nullptr : &it->second;
    }
};

// Runs the session in a fresh directory under /tmp, removed afterwards
// unless the environment has KEP_KEEP_RUNS (the log names it).
SessionResult run_session(const Session& session);

}  // namespace dosbox_test
