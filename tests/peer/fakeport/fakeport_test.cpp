// The fake serial port itself (fakeport.h), through fakeport_probe run
// under LD_PRELOAD: the lines with no chip behind them (CTS follows DTR,
// DSR follows RTS), termios on the pseudo-terminal, a second open refused,
// the usb latency profile, and a chip's file written at close.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/peer/peer_run.h"

#if !defined(FAKEPORT_LIB) || !defined(PROBE_PATH)
#error "FAKEPORT_LIB and PROBE_PATH must name the library and the probe"
#endif

namespace {

using peer_test::PeerRun;
using peer_test::read_file;
using peer_test::TempDir;

PeerRun probe(const TempDir& dir, const std::string& scenario, std::vector<std::string> env) {
    env.push_back(std::string("LD_PRELOAD=") + FAKEPORT_LIB);
    env.push_back("FAKEPORT_DEVICE=/dev/fakeport-probe");
    return peer_test::run({PROBE_PATH, scenario, "/dev/fakeport-probe"}, dir.path(), env, 30);
}

TEST(FakePort, LinesWithNoChipLoopDataAndClockBack) {
    TempDir dir("fakeport");
    PeerRun run = probe(dir, "lines", {});
    ASSERT_TRUE(run.ok()) << run.output;
    EXPECT_EQ(run.output,
              "tcgetattr works\n"
              "tcsetattr works\n"
              "second open busy\n"
              "opened: dtr 1 rts 1 cts 1 dsr 1\n"  // opening raises DTR and RTS
              "both cleared: dtr 0 rts 0 cts 0 dsr 0\n"
              "dtr set: dtr 1 rts 0 cts 1 dsr 0\n"
              "rts set: dtr 1 rts 1 cts 1 dsr 1\n"
              "set to rts only: dtr 0 rts 1 cts 0 dsr 1\n"
              "break works\n"
              "closed\n");
}

TEST(FakePort, UsbProfileReportsStatusEvery16MsAndSpendsAMillisecondACall) {
    TempDir dir("fakeport");
    PeerRun run = probe(dir, "usb", {"FAKEPORT_LATENCY=usb"});
    ASSERT_TRUE(run.ok()) << run.output;
    EXPECT_NE(run.output.find("a line call took at least 1 ms\n"
                              "cts followed dtr within 50 ms: yes\n"
                              "cts lagged over 2.5 ms at least once: yes\n"),
              std::string::npos)
        << run.output;
}

TEST(FakePort, AChipStartsErasedAndItsFileIsWrittenAtClose) {
    TempDir dir("fakeport");
    PeerRun run = probe(
        dir, "lines",
        {"FAKEPORT_CHIP=24c02", "FAKEPORT_FILE=" + dir / "chip.bin", "FAKEPORT_VIOLATIONS=" + dir / "violations.txt"});
    ASSERT_TRUE(run.ok()) << run.output;
    EXPECT_EQ(read_file(dir / "chip.bin"), std::string(256, '\xFF'));
    std::string violations = read_file(dir / "violations.txt");
    EXPECT_NE(violations.find(" violations\n"), std::string::npos) << violations;
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left += entry.path().filename().string() + " ";
    EXPECT_EQ(left.size(), std::string("chip.bin violations.txt ").size()) << "no temporary file left: " << left;
}

TEST(FakePort, AnUnknownChipKindRefusesTheOpen) {
    TempDir dir("fakeport");
    PeerRun run = probe(dir, "lines", {"FAKEPORT_CHIP=24c99"});
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("FAKEPORT_CHIP is not a chip kind: 24c99"), std::string::npos) << run.output;
}

}  // namespace
