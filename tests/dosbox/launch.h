// Headless DOSBox for the end-to-end tests: one way to start it, one way
// for a batch file to hand an exit code back, and the host side of a run's
// drives. Sessions of DOS commands (dosbox_session.h) are built on it.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/drive_tree.h"
#include "tests/dosbox/dos_run.h"

namespace dosbox_test {

// True when a dosbox binary can be started.
bool dosbox_available();

struct DosboxRun {
    std::filesystem::path dir;  // DOSBox runs in it; run.conf and dosbox.log go there
    // Drives: letter and host directory, with mount options after it
    // ("-freesize 1").
    std::vector<std::pair<char, std::string>> mounts;
    std::string autoexec;      // after the mounts, one command a line ("c:\ncall RUN.BAT\n")
    int timeout_seconds = 60;  // then DOSBox is ended
    // When the tests run as root, DOSBox runs as "nobody", so that host
    // file permissions make read-only files and undeletable directories
    // real for the DOS program. The caller gives "nobody" the rights it is
    // to have in the drives.
    bool as_nobody = true;
};

// Runs DOSBox on `run` to its end. The machine is the same for every run:
// an S3 SVGA card, 4 MB, the normal core at maximum cycles, no sound; COM1
// and COM2 are DOSBox's dummy ports (nothing answers on them), COM3 and
// COM4 are switched off, so the BIOS has no address for them. Returns the
// status std::system gives (124 from `timeout`: DOSBox did not end in
// time).
int run_dosbox(const DosboxRun& run);

// A batch file that hands the exit code of the command before it back to
// the host: "CALL RC.BAT n" writes it to <dir>RCn.TXT ("H:\\" or "" for
// the current directory). DOS only tests "at least", so the ladder goes
// from 255 down.
std::string errorlevel_ladder(const std::string& dir);
// The exit code a ladder wrote in `file`; -1 when there is none (the
// command did not run to its end).
int read_errorlevel(const std::filesystem::path& file);

// Host files whole: read (empty when missing) and written.
Bytes read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::string& bytes);

// Puts a fixture on a run's drives (drive_tree.h's layout), with the host
// permissions that make it what it says for a DOS program run as "nobody":
// directories open to all, sticky when undeletable; files 0666, 0444 when
// read-only.
void place_fixture(const std::filesystem::path& root, const Fixture& f);

// Every file on the drives `letters` afterwards, by DOS path ("C:\\KEP.SCN").
using common_test::drive_files;

}  // namespace dosbox_test
