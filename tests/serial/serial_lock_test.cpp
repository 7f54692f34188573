// PGX21 and PGXPROG programming chips through dosrun --com1 serial:DEVICE,
// the port being the fake serial port with the chip models behind it
// (label peer). The models judge the lines in wall-clock time, so these
// runs prove the timing lock: every chip written and verified with no
// rule broken, on each latency profile, with the host idle and with a busy
// process on every core. With the lock off (lock=off, a test aid) the same
// runs break rules: the tests can see a lock that fails.
//
// The USB profile (1 ms a call, modem status every 16 ms, so 16 ms for
// every bit read) takes about 40 s for a 24C01 on an idle host and would
// take many minutes for the larger chips: it runs the 24C01 only.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "emu/chips/chip_image.h"
#include "tests/serial/serial_session.h"

#ifndef PIC_SAMPLE_HEX
#error "PIC_SAMPLE_HEX must name PGXPROG's sample PIC program"
#endif

namespace {

using namespace serial_test;

// A pattern that differs from cell to cell and from chip to chip.
std::string pattern(unsigned size) { return peer_test::pattern_bytes(size, 0x9E3779B9u); }

struct ChipCase {
    const char* latency;  // the fake port's profile
    const char* chip;     // FAKEPORT_CHIP
    const char* device;   // PGXPROG's name for it
    unsigned size;        // bytes of an EEPROM; 0: the PIC, with the sample program
    double limit;         // seconds of wall time
    bool loaded;          // also with the host loaded
    bool lock_shows;      // the run breaks rules without the lock
};

// The 24C16 takes eight times the 24C02's time and proves nothing more
// when the host is loaded.
//
// Without the lock, a port slower than every minimum time of a chip's
// protocol keeps them all by itself: on pci (20 us a call) the 24Cxx's
// (at most 4.7 us; PGXPROG ends a write cycle by polling), on usb (1 ms a
// call, and PGX21 reads CTS after every clock, each read a status period
// of 16 ms later) every chip's. There the lock cannot be seen failing;
// the usb profile shows instead what a settle time shorter than its
// status period does.
const ChipCase kChips[] = {
    {"none", "24c02", "24C02", 256, 120, true, true},    {"none", "24c16", "24C16", 2048, 240, false, true},
    {"none", "pic16f84a", "16F84A", 0, 240, true, true}, {"pci", "24c02", "24C02", 256, 120, true, false},
    {"pci", "24c16", "24C16", 2048, 300, false, false},  {"pci", "pic16f84a", "16F84A", 0, 300, true, true},
    {"usb", "24c01", "24C01", 128, 240, true, false},
};

std::string case_name(const ChipCase& c) { return std::string(c.latency) + "_" + c.chip; }
void PrintTo(const ChipCase& c, std::ostream* os) { *os << case_name(c); }

// Writes the case's file into the drive; returns its DOS name.
std::string put_image(const Drive& drive, const ChipCase& c) {
    if (c.size == 0) {
        write_file(drive.dir() / "PROG.HEX", read_file(PIC_SAMPLE_HEX));
        return "PROG.HEX";
    }
    write_file(drive.dir() / "IMAGE.BIN", pattern(c.size));
    return "IMAGE.BIN";
}

// The chip holds what the file gives: every byte of an EEPROM; the words
// and data bytes of the PIC's file.
void expect_chip_holds(const ChipCase& c, const Session& s) {
    if (c.size) {
        EXPECT_EQ(s.chip, pattern(c.size)) << "the chip model's contents";
        return;
    }
    std::map<uint32_t, uint8_t> want, chip;
    std::string error;
    ASSERT_TRUE(emu::parse_intel_hex(read_file(PIC_SAMPLE_HEX), &want, &error)) << error;
    ASSERT_TRUE(emu::parse_intel_hex(s.chip, &chip, &error)) << error;
    for (auto& [address, byte] : want) {
        uint8_t mask = address >= 0x4200 && (address & 1) ? 0x00 : (address & 1) ? 0x3F : 0xFF;
        EXPECT_EQ(chip[address] & mask, byte & mask) << "at " << std::hex << address;
    }
}

class Lock : public testing::TestWithParam<ChipCase> {
protected:
    Session write(const std::string& extra, bool loaded) {
        const ChipCase& c = GetParam();
        std::string image = put_image(drive_, c);
        std::unique_ptr<HostLoad> load;
        if (loaded)
            load.reset(new HostLoad(int(c.limit)));
        Session s =
            drive_.run(serial_spec(c.latency, extra), c.chip, c.latency, {"WRITE.BAT", c.device, image}, c.limit);
        std::cout << "[ serial ] " << case_name(c) << (loaded ? " loaded" : "") << (extra.empty() ? "" : " " + extra)
                  << ": " << s.run.seconds << " s wall, " << s.violations.ours() << " violations\n";
        return s;
    }
    Drive drive_;
};

TEST_P(Lock, WritesAndVerifiesWithNoRuleBroken) {
    for (bool loaded : {false, true}) {
        if (loaded && !GetParam().loaded)
            continue;
        SCOPED_TRACE(loaded ? "host loaded" : "host idle");
        Session s = write("", loaded);
        ASSERT_TRUE(s.run.ok()) << s.run.output;
        EXPECT_NE(s.run.output.find("verified"), std::string::npos) << s.run.output;
        EXPECT_EQ(s.violations.ours(), 0) << s.violations.text;
        expect_chip_holds(GetParam(), s);
    }
}

// The cases in which the lock can be seen failing.
class LockOff : public Lock {};

std::vector<ChipCase> lock_showing_cases() {
    std::vector<ChipCase> cases;
    for (const ChipCase& c : kChips)
        if (c.lock_shows)
            cases.push_back(c);
    return cases;
}

TEST_P(LockOff, RulesAreBroken) {
    Session s = write("lock=off", false);
    EXPECT_GT(s.violations.ours(), 0) << s.run.output << s.violations.text;
}

// Read before the adapter's next status report, CTS is stale: the
// driver finds no programmer, or the verify fails.
TEST(UsbAdapter, ASettleTimeShorterThanItsStatusPeriodReadsStaleLines) {
    Drive drive;
    write_file(drive.dir() / "IMAGE.BIN", pattern(128));
    Session s = drive.run("serial:/dev/ttyS0,settle=1000", "24c01", "usb", {"WRITE.BAT", "24C01", "IMAGE.BIN"}, 240);
    EXPECT_FALSE(s.run.timed_out);
    EXPECT_EQ(s.run.output.find("verified"), std::string::npos) << s.run.output;
    EXPECT_NE(s.chip, pattern(128));
}

INSTANTIATE_TEST_SUITE_P(Chips, Lock, testing::ValuesIn(kChips),
                         [](const testing::TestParamInfo<ChipCase>& info) { return case_name(info.param); });
INSTANTIATE_TEST_SUITE_P(Chips, LockOff, testing::ValuesIn(lock_showing_cases()),
                         [](const testing::TestParamInfo<ChipCase>& info) { return case_name(info.param); });

// Small programs that leave the programming voltage on (TxD at space, the
// UART's break) with DTR and RTS up: one ends at once, one runs on.
//   mov dx,3FCh; mov al,3; out dx,al     DTR and RTS on
//   mov dx,3FBh; mov al,43h; out dx,al   8N1 with break
const std::string kLinesOn("\xBA\xFC\x03\xB0\x03\xEE\xBA\xFB\x03\xB0\x43\xEE", 12);
const std::string kEnds = kLinesOn + std::string("\xB8\x00\x4C\xCD\x21", 5);  // mov ax,4C00h; int 21h
const std::string kRunsOn = kLinesOn + std::string("\xEB\xFE", 2);            // jmp $

// However the session ends, the port is left with its lines down: no
// break (no programming voltage), DTR and RTS off.
TEST(SafeEnd, TheLinesAreDroppedOnEveryEnd) {
    struct Case {
        const char* name;
        const std::string* program;
        std::vector<std::string> options;
        int signal;  // sent after a second, 0: none
        int code;    // dosrun's exit status, -1: killed by the signal
    };
    const Case cases[] = {
        {"the program ends with break on", &kEnds, {}, 0, 0},
        {"SIGTERM", &kRunsOn, {}, SIGTERM, 143},
        {"a crash of dosrun", &kRunsOn, {}, SIGSEGV, -1},
        {"--max-seconds", &kRunsOn, {"--max-seconds", "1"}, 0, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive drive;
        write_file(drive.dir() / "LINES.COM", *c.program);
        std::vector<std::string> args = c.options;
        args.push_back("LINES.COM");
        Session s = drive.run("serial:/dev/ttyS0", "24c02", "none", args, 30, c.signal);
        EXPECT_FALSE(s.run.timed_out) << s.run.output;
        EXPECT_EQ(s.run.code, c.code) << s.run.output;
        EXPECT_GE(stat_of(s.stats, "breaks"), 2) << "break on, then off\n" << s.stats;
        EXPECT_NE(s.stats.find("at close DTR 0 RTS 0 break 0"), std::string::npos) << s.stats;
    }
}

}  // namespace
