// A programming session through the fake serial port
// (tests/peer/fakeport/fakeport.h): dosrun --com1 serial:/dev/ttyS0 run
// under LD_PRELOAD of the fake port, with a chip model behind it judging
// the lines in wall-clock time; the test's own programs and PGX21 and
// PGXPROG in a fresh drive C:. Also the host load that shows the lock
// holding when the host falls behind.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/peer/peer_run.h"

#if !defined(DOSRUN_PATH) || !defined(FAKEPORT_LIB) || !defined(PGX21_EXE) || !defined(PGXPROG_EXE)
#error "DOSRUN_PATH, FAKEPORT_LIB, PGX21_EXE and PGXPROG_EXE must be defined"
#endif

namespace serial_test {

using peer_test::PeerRun;
using peer_test::read_file;
using peer_test::read_violations;
using peer_test::TempDir;
using peer_test::Violations;
using peer_test::write_file;

// PGX21 installed, PGXPROG writing (and verifying) %2 to chip %1, PGX21
// removed.
const char kWriteBat[] = "@ECHO OFF\r\n"
                         "PGX21 COM1\r\n"
                         "IF ERRORLEVEL 1 GOTO end\r\n"
                         "PGXPROG %1 WRITE %2\r\n"
                         ":end\r\n"
                         "PGX21 REMOVE\r\n";

// A value from the fake port's figures ("vpp edges 6" -> 6), -1 if none.
inline long stat_of(const std::string& stats, const std::string& name) {
    size_t at = stats.find(name + " ");
    return at == std::string::npos ? -1 : std::stol(stats.substr(at + name.size() + 1));
}

// A busy process on each core for at most `seconds`, stopped by the
// destructor: the host falls behind while it lasts.
class HostLoad {
public:
    explicit HostLoad(int seconds) {
        long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < (cores > 0 ? cores : 1); ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(unsigned(seconds));
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~HostLoad() {
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

struct Session {
    PeerRun run;
    Violations violations;
    std::string stats;  // the fake port's figures
    std::string chip;   // the chip model's file after the run
};

// A drive C: with PGX21, PGXPROG and the batch file.
class Drive {
public:
    Drive() : dir_("serial-session") {
        std::system(("cp '" PGX21_EXE "' '" PGXPROG_EXE "' '" + dir_.path() + "/'").c_str());
        write_file(dir_ / "WRITE.BAT", kWriteBat);
    }
    const TempDir& dir() const { return dir_; }

    // dosrun with `com1` (serial:/dev/ttyS0...) and `args` under the fake
    // port with chip `chip` on latency profile `latency`.
    Session run(const std::string& com1, const std::string& chip, const std::string& latency,
                const std::vector<std::string>& args, double limit, int signal = 0, int count = 1) {
        std::string chip_file = dir_ / (chip == "pic16f84a" ? "CHIP.HEX" : "CHIP.BIN");
        std::vector<std::string> env = {
            "LD_PRELOAD=" FAKEPORT_LIB,
            "FAKEPORT_DEVICE=/dev/ttyS0",
            "FAKEPORT_CHIP=" + chip,
            "FAKEPORT_FILE=" + chip_file,
            "FAKEPORT_VIOLATIONS=" + dir_ / "violations.txt",
            "FAKEPORT_STATS=" + dir_ / "stats.txt",
            "FAKEPORT_LATENCY=" + latency,
        };
        std::vector<std::string> argv = {DOSRUN_PATH, "--com1", com1, "--drive", "C=" + dir_.path()};
        argv.insert(argv.end(), args.begin(), args.end());
        unlink(chip_file.c_str());
        unlink((dir_ / "violations.txt").c_str());
        unlink((dir_ / "stats.txt").c_str());
        Session s;
        s.run = peer_test::run(argv, dir_.path(), env, limit, {signal, count, 1.0});
        s.violations = read_violations(dir_ / "violations.txt");
        s.stats = read_file(dir_ / "stats.txt");
        s.chip = read_file(chip_file);
        return s;
    }

private:
    TempDir dir_;
};

// The settle time a profile needs: the fake USB adapter reports modem
// status every 16 ms.
inline std::string serial_spec(const std::string& latency, const std::string& extra = "") {
    std::string spec = "serial:/dev/ttyS0";
    if (latency == "usb")
        spec += ",settle=16000";
    return extra.empty() ? spec : spec + "," + extra;
}

}  // namespace serial_test
