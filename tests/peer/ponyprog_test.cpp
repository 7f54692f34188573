// PonyProg 3, an independent programmer, drives our chip models through the
// fake serial port (fakeport/fakeport.h): each case writes a file with
// verify, reads the chip back and saves what it read, all from a PonyProg
// script. The chip model's contents must then equal the file (cells the file
// does not give erased), PonyProg's read-back must equal the file, and the
// model must have seen no rule broken inside a transfer.
//
// PonyProg runs headless: the offscreen Qt platform, a private HOME holding
// its settings (interface, port, no start-up dialog), and no_modal
// (ponyprog/no_modal.cpp) answering any modal dialog at once; a dialog is
// an error message, and the case fails with its text. A run that still
// does not end is killed after its limit and fails with PonyProg's output.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "emu/chips/chip_image.h"
#include "tests/peer/peer_run.h"

#if !defined(FAKEPORT_LIB) || !defined(NO_MODAL_LIB)
#error "FAKEPORT_LIB and NO_MODAL_LIB must name the preload libraries"
#endif

namespace {

using peer_test::PeerRun;
using peer_test::read_file;
using peer_test::read_violations;
using peer_test::TempDir;
using peer_test::Violations;
using peer_test::write_file;

// The PIC program PonyProg writes: a little code at both ends of program
// memory, the configuration word and data EEPROM bytes.
const char kPicSource[] = R"(
        processor 16f84a
        include "p16f84a.inc"
        __config _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF
        org 0
        movlw 0x55
        movwf PORTB
        call last
loop    goto loop
        org 0x3ff
last    retlw 0x42
        org 0x2100
        de 1, 2, 3, "PonyProg", 0xA5
        end
)";

struct PonyCase {
    const char* chip;       // FAKEPORT_CHIP
    const char* device;     // PonyProg's SELECTDEVICE name
    const char* interface;  // PonyProg's InterfaceType
    unsigned size;          // bytes, for the EEPROMs; 0 for the PIC
    double limit;           // seconds
};

const PonyCase kCases[] = {
    {"24c01", "2401-A", "SI-ProgAPI", 128, 120}, {"24c02", "2402", "SI-ProgAPI", 256, 120},
    {"24c04", "2404", "SI-ProgAPI", 512, 180},   {"24c08", "2408", "SI-ProgAPI", 1024, 240},
    {"24c16", "2416", "SI-ProgAPI", 2048, 300},  {"pic16f84a", "PIC16F84A", "JDM-API", 0, 600},
};

void PrintTo(const PonyCase& c, std::ostream* os) { *os << c.chip << " as " << c.device; }

std::string ponyprog_conf(const PonyCase& c) {
    // The serial port is COMDevList[PortNumber]; BogoMipsX1000 set keeps
    // PonyProg from asking for a calibration (its waits use the clock).
    return std::string("[General]\n") + "InterfaceType=" + c.interface +
           "\nPortNumber=0\nBogoMipsX1000=1000\nPonyProgVers=3.1.3\n"
           "\n[LegacyPorts]\nCOMDevName=/dev/ttyS\nCOMDevList=/dev/ttyS0\nAutoDetectPorts=false\n"
           "\n[Preferences]\nSkipStartupDialog=YES\nSoundEnabled=NO\n";
}

// A pattern that differs from cell to cell and from chip to chip.
std::string pattern(unsigned size) { return peer_test::pattern_bytes(size, 0x12345678u); }

std::map<uint32_t, uint8_t> hex_bytes(const std::string& path) {
    std::map<uint32_t, uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(emu::parse_intel_hex(read_file(path), &bytes, &error)) << path << ": " << error;
    return bytes;
}

class PonyProg : public testing::TestWithParam<PonyCase> {};

TEST_P(PonyProg, WritesVerifiesAndReadsBackTheChipModel) {
    const PonyCase& c = GetParam();
    if (peer_test::find_program("ponyprog").empty())
        GTEST_SKIP() << "ponyprog is not installed";
    bool pic = c.size == 0;
    if (pic && peer_test::find_program("gpasm").empty())
        GTEST_SKIP() << "gpasm is not installed";

    TempDir dir("peer-ponyprog");
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(system(("mkdir -p '" + dir / ".config" + "'").c_str()), 0);
    ASSERT_TRUE(write_file(dir / ".config/PonyProg.conf", ponyprog_conf(c)));

    std::string input = pic ? "prog.hex" : "in.bin", output = pic ? "out.hex" : "out.bin";
    if (pic) {
        ASSERT_TRUE(write_file(dir / "prog.asm", kPicSource));
        PeerRun as = peer_test::run({"gpasm", "-a", "inhx8m", "-o", "prog.hex", "prog.asm"}, dir.path(), {}, 60);
        ASSERT_TRUE(as.ok()) << as.output;
    } else {
        ASSERT_TRUE(write_file(dir / input, pattern(c.size)));
    }
    ASSERT_TRUE(write_file(dir / "job.e2s", std::string("SELECTDEVICE ") + c.device + "\nLOAD-ALL " + input +
                                                "\nWRITE&VERIFY-ALL\nCLEARBUFFER\nREAD-ALL\nSAVE-ALL " + output +
                                                (pic ? " intel-hex\n" : " bin\n")));

    std::string chip_file = dir / (pic ? "chip.hex" : "chip.bin");
    std::vector<std::string> env = {
        "HOME=" + dir.path(),
        "XDG_CONFIG_HOME=" + dir / ".config",
        "XDG_RUNTIME_DIR=" + dir.path(),
        "QT_QPA_PLATFORM=offscreen",
        "LD_PRELOAD=" + std::string(FAKEPORT_LIB) + " " + NO_MODAL_LIB,
        "NO_MODAL_LOG=" + dir / "dialogs.txt",
        "FAKEPORT_DEVICE=/dev/ttyS0",
        std::string("FAKEPORT_CHIP=") + c.chip,
        "FAKEPORT_FILE=" + chip_file,
        "FAKEPORT_VIOLATIONS=" + dir / "violations.txt",
        "FAKEPORT_STATS=" + dir / "stats.txt",
    };
    PeerRun run = peer_test::run({"ponyprog", dir / "job.e2s"}, dir.path(), env, c.limit);
    std::cout << "[ ponyprog ] " << c.chip << ": " << run.seconds << " s wall\n" << read_file(dir / "stats.txt");
    std::string dialogs = read_file(dir / "dialogs.txt");
    ASSERT_TRUE(run.ok() && dialogs.empty())
        << "exit " << run.code << "\n"
        << dialogs << "--- output (tail) ---\n"
        << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);

    // No rule broken inside a transfer. Opening the port raises DTR and RTS
    // and PonyProg then lowers both in one call; the order the chip sees
    // those edges in is a convention of the model, not PonyProg's timing.
    Violations v = read_violations(dir / "violations.txt");
    EXPECT_EQ(v.total - v.at_once, 0) << v.text;

    if (!pic) {
        EXPECT_EQ(read_file(chip_file), pattern(c.size)) << "the chip model's contents";
        EXPECT_EQ(read_file(dir / output), pattern(c.size)) << "PonyProg's read-back";
        return;
    }
    // The PIC: program words, configuration word and data EEPROM as
    // gpasm wrote them, the rest erased (the source sets no ID words).
    std::map<uint32_t, uint8_t> want = hex_bytes(dir / input), chip = hex_bytes(chip_file),
                                back = hex_bytes(dir / output);
    auto word = [](const std::map<uint32_t, uint8_t>& m, uint32_t a, uint16_t erased) {
        auto lo = m.find(a), hi = m.find(a + 1);
        if (lo == m.end())
            return erased;
        return uint16_t((lo->second | (hi == m.end() ? 0 : hi->second << 8)) & 0x3FFF);
    };
    for (uint32_t w = 0; w < 1024; ++w) {
        uint16_t expected = word(want, 2 * w, 0x3FFF);
        ASSERT_EQ(word(chip, 2 * w, 0), expected) << "program word " << w << " in the model";
        ASSERT_EQ(word(back, 2 * w, 0x3FFF), expected) << "program word " << w << " read back";
    }
    for (uint32_t id = 0; id < 4; ++id)
        EXPECT_EQ(word(chip, 0x4000 + 2 * id, 0), 0x3FFF) << "ID word " << id;
    EXPECT_EQ(word(chip, 0x400E, 0), word(want, 0x400E, 0)) << "configuration word";
    EXPECT_EQ(word(back, 0x400E, 0), word(want, 0x400E, 0)) << "configuration word read back";
    for (uint32_t b = 0; b < 64; ++b) {
        uint16_t expected = word(want, 0x4200 + 2 * b, 0xFF) & 0xFF;
        ASSERT_EQ(word(chip, 0x4200 + 2 * b, 0) & 0xFF, expected) << "data byte " << b;
        ASSERT_EQ(word(back, 0x4200 + 2 * b, 0xFF) & 0xFF, expected) << "data byte " << b << " read back";
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, PonyProg, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PonyCase>& info) { return std::string(info.param.chip); });

}  // namespace
