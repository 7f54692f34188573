// dosrun --com1 serial:DEVICE itself: the ports it refuses before anything
// runs, and the trace with the port's side in wall-clock time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/serial/serial_session.h"

namespace {

using namespace serial_test;

// A pseudo-terminal: a terminal device with no modem-control lines.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            name_ = ptsname(master_);
    }
    ~Pty() {
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
    }
    const std::string& name() const { return name_; }
    // Opens the terminal and holds its lock, as another program using it.
    bool hold() {
        slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
        return slave_ >= 0 && flock(slave_, LOCK_EX | LOCK_NB) == 0;
    }

private:
    int master_ = -1, slave_ = -1;
    std::string name_;
};

TEST(DosrunSerial, PortsThatCannotServeAreRefusedBeforeTheRun) {
    Pty free_pty, held_pty;
    ASSERT_FALSE(free_pty.name().empty());
    ASSERT_TRUE(held_pty.hold());
    TempDir dir("serial-refusals");
    // The program would print and end; it must not start.
    write_file(dir / "HELLO.COM", std::string("\xB4\x09\xBA\x09\x01\xCD\x21\xCD\x20ran$", 13));
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {{"--com1", "serial:" + dir / "no-such-tty"}, "no-such-tty: no such device"},
        {{"--com1", "serial:/dev/null"}, "/dev/null: not a serial port (not a terminal device)"},
        {{"--com1", "serial:" + free_pty.name()}, "not a serial port with modem-control lines"},
        {{"--com1", "serial:" + held_pty.name()}, "in use by another program"},
        {{"--com1", "serial:/dev/ttyS0,settle=soon"}, "settle=soon: microseconds"},
        {{"--com1", "serial:/dev/ttyS0", "--chip", "24c02=" + dir / "E.BIN"}, "not with --com1 serial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> argv = {DOSRUN_PATH, "--drive", "C=" + dir.path()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back("HELLO.COM");
        PeerRun run = peer_test::run(argv, dir.path(), {}, 30);
        EXPECT_EQ(run.code, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("ran"), std::string::npos) << run.output;
    }
}

// The first time `change` ("1!") appears in the VCD text, in ns; -1: never.
long long first_change(const std::string& vcd, const std::string& change) {
    std::istringstream in(vcd);
    std::string line;
    long long now = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#')
            now = std::stoll(line.substr(1));
        else if (line == change)
            return now;
    }
    return -1;
}

// The trace has the port's lines beside COM1's: each reached the port no
// earlier than the UART changed it in virtual time. It replaces the old
// trace whole, with the old file's mode (0600 here).
TEST(DosrunSerial, TheTraceShowsTheLinesAsTheyReachedThePort) {
    Drive drive;
    write_file(drive.dir() / "E.BIN", std::string(256, '\x5A'));
    write_file(drive.dir() / "T.VCD", "an old trace\n");
    ASSERT_EQ(chmod((drive.dir() / "T.VCD").c_str(), 0600), 0);
    Session s = drive.run("serial:/dev/ttyS0", "24c02", "none",
                          {"--trace", drive.dir() / "T.VCD", "WRITE.BAT", "24C02", "E.BIN"}, 120);
    ASSERT_TRUE(s.run.ok()) << s.run.output;
    std::string vcd = read_file(drive.dir() / "T.VCD");
    EXPECT_NE(vcd.find("$scope module port $end"), std::string::npos);
    EXPECT_EQ(vcd.find("an old trace"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((drive.dir() / "T.VCD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const auto& e : std::filesystem::directory_iterator(drive.dir().path()))
        EXPECT_EQ(e.path().filename().string().find("T.VCD."), std::string::npos) << "left behind: " << e.path();
    for (const char* name : {"port_DTR", "port_RTS", "port_BRK", "port_CTS"})
        EXPECT_NE(vcd.find(name), std::string::npos) << name;
    struct Pair {
        const char* uart;  // COM1's change (vcd_trace.h's ids)
        const char* port;  // the same change at the port
    };
    for (const Pair& p : {Pair{"1!", "1pD"}, Pair{"1\"", "1pR"}, Pair{"0\"", "0pR"}}) {
        long long uart = first_change(vcd, p.uart), port = first_change(vcd, p.port);
        EXPECT_GE(uart, 0) << p.uart;
        EXPECT_GE(port, uart) << p.port;
    }
}

}  // namespace
