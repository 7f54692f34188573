// Files made by other programs of the field go through PGXPROG with PGX21
// on the emulated PC (dosrun, a chip behind the programmer, a batch file:
// WRITE, VERIFY, READ), and come back as they went in:
//
// - EEPROM images made by srec_cat from a binary pattern, in every record
//   form a user's tools write: 1, 16, 32 and 255 data bytes a record; 16-bit,
//   segmented (02) and linear (04) addresses; start address records (03,
//   05); CR LF or LF; records out of order; gaps. srec_cmp must find the
//   read-back equal to the input with the gaps erased (FFh), and the chip
//   file equal to it byte for byte.
// - PIC programs assembled by gpasm (INHX8M and INHX32) with __CONFIG,
//   __IDLOCS, code at 3FFh and data EEPROM from org 2100h / de. srec_cmp
//   must find the read-back equal to the input with every cell it does not
//   give erased (3FFFh words, FFh data bytes); then gpsim runs the read-back
//   and gpasm's original and must see the same: registers, PORTB, the
//   watchdog resets, the data EEPROM bytes the file gives or the program
//   writes (the others are FFh on the chip, 00h where gpsim loads the file).
//
// Every case also requires 0 violations of the chip's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "emu/chips/chip_image.h"
#include "tests/peer/peer_run.h"

#if !defined(DOSRUN_PATH) || !defined(PGX21_EXE) || !defined(PGXPROG_EXE)
#error "DOSRUN_PATH, PGX21_EXE and PGXPROG_EXE must name the executables"
#endif

namespace {

using peer_test::PeerRun;
using peer_test::read_file;
using peer_test::TempDir;
using peer_test::write_file;

// --- EEPROM images made by srec_cat ------------------------------------

struct ImageCase {
    const char* name;
    const char* chip;    // dosrun --chip kind
    const char* device;  // PGXPROG's device
    unsigned size;
    const char* srec;  // srec_cat options between the input and -o
    const char* out;   // srec_cat output options after -intel
    bool crlf;         // lines end in CR LF
    bool reversed;     // data records in reverse order
};

const ImageCase kImages[] = {
    {"bytes_1_linear_lf", "24c02", "24C02", 256, "", "-obs 1", false, false},
    {"bytes_16_segment_crlf", "24c16", "24C16", 2048, "", "-obs 16 -address-length=3", true, false},
    {"bytes_32_gaps_reversed", "24c16", "24C16", 2048, "-crop 0 0x1F0 0x233 0x5A0 0x700 0x7FF", "-obs 32", false, true},
    {"bytes_255_start_linear_crlf", "24c16", "24C16", 2048, "", "-obs 255 -execution-start-address=0x1234", true,
     false},
    {"bytes_255_start_segment_lf", "24c08", "24C08", 1024, "",
     "-obs 255 -address-length=3 -execution-start-address=0x1234", false, false},
    {"bytes_16_16bit_gaps_crlf", "24c01", "24C01", 128, "-crop 0x10 0x48 0x50 0x7F", "-obs 16 -address-length=2", true,
     false},
    {"bytes_255_reversed_linear_crlf", "24c04", "24C04", 512, "", "-obs 255", true, true},
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

std::string pattern(unsigned size) { return peer_test::pattern_bytes(size, 0xC0FFEEu); }

std::vector<std::string> split(const std::string& s, const char* sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find_first_of(sep, start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start)
            out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Data records reversed, the others kept in place; lines ended as asked.
std::string reshape(const std::string& hex, bool crlf, bool reversed) {
    std::vector<std::string> lines = split(hex, "\r\n");
    if (reversed) {
        std::vector<size_t> data;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].size() > 8 && lines[i].compare(7, 2, "00") == 0)
                data.push_back(i);
        for (size_t a = 0, b = data.size(); a + 1 < b; ++a, --b)
            std::swap(lines[data[a]], lines[data[b - 1]]);
    }
    std::string out;
    for (const std::string& l : lines)
        out += l + (crlf ? "\r\n" : "\n");
    return out;
}

bool have_tools(std::initializer_list<const char*> tools, std::string* missing) {
    for (const char* t : tools)
        if (peer_test::find_program(t).empty()) {
            *missing = t;
            return false;
        }
    return true;
}

PeerRun shell(const std::string& cmd, const std::string& dir) {
    return peer_test::run({"sh", "-c", cmd}, dir, {}, 120);
}

// Installs PGX21, WRITEs, VERIFYs and READs `device` from IN.HEX into
// BACK.HEX, removes PGX21. Fails the test on any error line, exit status
// or rule violation.
void round_trip(const TempDir& dir, const std::string& chip, const std::string& chip_file, const std::string& device) {
    std::string batch = "@ECHO OFF\r\nPGX21 COM1\r\nIF ERRORLEVEL 1 GOTO END\r\n";
    for (const char* step : {"WRITE IN.HEX", "VERIFY IN.HEX", "READ BACK.HEX"})
        batch += "PGXPROG " + device + " " + step + "\r\nIF ERRORLEVEL 1 ECHO FAILED: " + step + "\r\n";
    batch += ":END\r\nPGX21 REMOVE\r\n";
    ASSERT_TRUE(write_file(dir / "RT.BAT", batch));
    ASSERT_EQ(system(("cp '" PGX21_EXE "' '" PGXPROG_EXE "' '" + dir.path() + "'").c_str()), 0);
    PeerRun run = peer_test::run(
        {DOSRUN_PATH, "--chip", chip + "=" + chip_file, "--drive", "C=" + dir.path(), "RT.BAT"}, dir.path(), {}, 300);
    std::cout << "[ pgxprog ] " << device << ": " << run.seconds << " s wall\n";
    ASSERT_TRUE(run.ok()) << run.output;
    ASSERT_EQ(run.output.find("FAILED"), std::string::npos) << run.output;
    // dosrun's count of broken rules, on stderr (which may come first).
    std::string text = "\n" + run.output;
    EXPECT_NE(text.find("\n0 violations\n"), std::string::npos) << run.output;
}

class SrecCatImage : public testing::TestWithParam<ImageCase> {};

TEST_P(SrecCatImage, ComesBackWithTheGapsErased) {
    const ImageCase& c = GetParam();
    std::string missing;
    if (!have_tools({"srec_cat", "srec_cmp"}, &missing))
        GTEST_SKIP() << missing << " is not installed";
    TempDir dir("peer-srec");
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir / "pattern.bin", pattern(c.size)));
    PeerRun make =
        shell(std::string("srec_cat pattern.bin -binary ") + c.srec + " -o made.hex -intel " + c.out, dir.path());
    ASSERT_TRUE(make.ok()) << make.output;
    ASSERT_TRUE(write_file(dir / "IN.HEX", reshape(read_file(dir / "made.hex"), c.crlf, c.reversed)));

    round_trip(dir, c.chip, dir / "CHIP.BIN", c.device);
    if (HasFatalFailure())
        return;

    // What the chip must hold: the input, its gaps erased.
    PeerRun want = shell("srec_cat made.hex -intel -fill 0xFF 0 " + std::to_string(c.size) +
                             " -o want.hex -intel && srec_cat want.hex -intel -o want.bin -binary",
                         dir.path());
    ASSERT_TRUE(want.ok()) << want.output;
    PeerRun cmp = shell("srec_cmp want.hex -intel BACK.HEX -intel", dir.path());
    EXPECT_TRUE(cmp.ok()) << "srec_cmp: the read-back differs\n" << cmp.output;
    EXPECT_TRUE(read_file(dir / "CHIP.BIN") == read_file(dir / "want.bin"))
        << "the chip's contents differ from the input with its gaps erased";
}

INSTANTIATE_TEST_SUITE_P(Images, SrecCatImage, testing::ValuesIn(kImages),
                         [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// --- PIC programs assembled by gpasm, run by gpsim ----------------------

// Counts watchdog resets in a register that survives them, shows the
// first data EEPROM byte plus the count on PORTB, calls the word at 3FFh,
// writes the count into data EEPROM byte 10h, then waits for the watchdog.
const char kWatchdogSource[] = R"(
        processor 16f84a
        include "p16f84a.inc"
        __config _XT_OSC & _WDT_ON & _PWRTE_OFF & _CP_OFF
        __idlocs 0x1234
count   equ 0x20
        org 0
        btfsc STATUS, NOT_TO    ; TO clear: the watchdog reset the chip
        clrf count              ; power-on: count from 0
        incf count, f
        bsf STATUS, RP0
        clrf TRISB
        movlw 0x08              ; prescaler to TMR0: the watchdog at 18 ms
        movwf OPTION_REG
        bcf STATUS, RP0
        clrf EEADR
        bsf STATUS, RP0
        bsf EECON1, RD
        bcf STATUS, RP0
        movf EEDATA, w
        addwf count, w
        movwf PORTB
        call last
        movwf 0x21
        movlw 0x10
        movwf EEADR
        movf count, w
        movwf EEDATA
        bsf STATUS, RP0
        bsf EECON1, WREN
        movlw 0x55
        movwf EECON2
        movlw 0xAA
        movwf EECON2
        bsf EECON1, WR
        bcf STATUS, RP0
loop    goto loop
        org 0x3ff
last    retlw 0x42
        org 0x2100
        de 0x30, 2, 3, "gpsim"
        end
)";

// Sparse: a table in the middle of program memory, the watchdog off, ID
// words from a 16-bit value, a single data byte. (gpasm puts `org 2100h +
// n` at file byte 4200h + n, not 4200h + 2n, so only 2100h is used.)
const char kSparseSource[] = R"(
        processor 16f84a
        include "p16f84a.inc"
        __config _RC_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF
        __idlocs 0xF00D
        org 0
        movlw 0x7E
        movwf PORTB
        movlw 0x9C
        movwf 0x2F
        goto $
        org 0x155
        dt "table", 0
        org 0x3ff
        goto 0
        org 0x2100
        de 0x5A
        end
)";

struct PicCase {
    const char* name;
    const char* source;
    const char* format;  // gpasm -a
    int resets;          // watchdog resets gpsim must see (0: none)
};

const PicCase kPics[] = {
    {"watchdog_inhx8m", kWatchdogSource, "inhx8m", 3},
    {"watchdog_inhx32", kWatchdogSource, "inhx32", 3},
    {"sparse_inhx8m", kSparseSource, "inhx8m", 0},
    {"sparse_inhx32", kSparseSource, "inhx32", 0},
};

void PrintTo(const PicCase& c, std::ostream* os) { *os << c.name; }

// gpsim's view at cycle 300000 (60 ms at its default 20 MHz): a run stops
// at each watchdog reset and at the cycle break, so the script runs once
// more than the resets it expects; then the registers and data EEPROM.
std::string gpsim_script(int resets) {
    std::string script = "break c 300000\n";
    for (int i = 0; i <= resets; ++i)
        script += "run\n";
    return script + "x\ndump e\nquit\n";
}

PeerRun gpsim(const std::string& dir) {
    return peer_test::run({"gpsim", "-i", "-S", "disable", "-p", "p16f84", "-c", "run.stc", "prog.hex"}, dir, {}, 60);
}

// gpsim's output from the first run (before it, the loader's own notes,
// which differ with the file's record types) split at the data EEPROM
// dump (after "pc = "): the runs with the register dump, and the 64 data
// bytes.
struct GpsimView {
    std::string run;
    std::vector<int> eeprom;
};

std::vector<int> dump_bytes(const std::string& text, size_t from, unsigned rows) {
    std::vector<int> bytes;
    for (unsigned row = 0; row < rows; ++row) {
        char label[8];
        snprintf(label, sizeof label, "%04x:", row * 16);
        size_t at = text.find(std::string("\n") + label, from);
        if (at == std::string::npos)
            break;
        for (unsigned i = 0; i < 16; ++i) {
            unsigned value = 0;
            if (sscanf(text.c_str() + at + 8 + 3 * i, "%2x", &value) != 1)
                value = 0x100;  // "--"
            bytes.push_back(int(value));
        }
        from = at + 1;
    }
    return bytes;
}

GpsimView view_of(const std::string& output) {
    GpsimView v;
    size_t start = output.find("running..."), split = output.find("\npc = ");
    if (start == std::string::npos || split == std::string::npos || split < start)
        return v;
    v.run = output.substr(start, split - start);
    v.eeprom = dump_bytes(output, split, 4);
    return v;
}

// A file register from the register dump (bank 0, 00h-4Fh).
int register_at(const std::string& run, unsigned address) {
    size_t dump = run.rfind("**gpsim>        00 01 02");
    std::vector<int> bytes = dump_bytes(run, dump == std::string::npos ? 0 : dump, 5);
    return address < bytes.size() ? bytes[address] : -1;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class GpasmProgram : public testing::TestWithParam<PicCase> {};

TEST_P(GpasmProgram, ComesBackErasedElsewhereAndRunsAlikeInGpsim) {
    const PicCase& c = GetParam();
    std::string missing;
    if (!have_tools({"gpasm", "srec_cat", "srec_cmp", "gpsim"}, &missing))
        GTEST_SKIP() << missing << " is not installed";
    TempDir dir("peer-gpasm");
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir / "prog.asm", c.source));
    // gpasm writes the extension in lower case whatever -o says.
    PeerRun as = peer_test::run({"gpasm", "-a", c.format, "-o", "prog.hex", "prog.asm"}, dir.path(), {}, 60);
    ASSERT_TRUE(as.ok()) << as.output;
    ASSERT_TRUE(write_file(dir / "IN.HEX", read_file(dir / "prog.hex")));

    round_trip(dir, "pic16f84a", dir / "CHIP.HEX", "16F84A");
    if (HasFatalFailure())
        return;

    // Every cell PGXPROG reads: program words 0-3FFh, ID words, the
    // configuration word (always in the file), data EEPROM 00h-3Fh.
    PeerRun want = shell("srec_cat IN.HEX -intel"
                         " -generate '(' 0 0x800 0x4000 0x4008 -minus -within IN.HEX -intel ')' -repeat-data 0xFF 0x3F"
                         " -generate '(' 0x4200 0x4280 -minus -within IN.HEX -intel ')' -repeat-data 0xFF 0x00"
                         " -o want.hex -intel",
                         dir.path());
    ASSERT_TRUE(want.ok()) << want.output;
    PeerRun cmp = shell("srec_cmp want.hex -intel BACK.HEX -intel", dir.path());
    EXPECT_TRUE(cmp.ok()) << "srec_cmp: the read-back differs\n" << cmp.output;

    // gpasm's original and the read-back, each as prog.hex in its own
    // directory, so that gpsim's output can be compared whole.
    std::string original = dir / "original", readback = dir / "readback";
    ASSERT_EQ(system(("mkdir '" + original + "' '" + readback + "'").c_str()), 0);
    ASSERT_TRUE(write_file(original + "/prog.hex", read_file(dir / "IN.HEX")));
    ASSERT_TRUE(write_file(readback + "/prog.hex", read_file(dir / "BACK.HEX")));
    ASSERT_TRUE(write_file(original + "/run.stc", gpsim_script(c.resets)));
    ASSERT_TRUE(write_file(readback + "/run.stc", gpsim_script(c.resets)));
    PeerRun a = gpsim(original), b = gpsim(readback);
    ASSERT_TRUE(a.ok()) << a.output;
    ASSERT_TRUE(b.ok()) << b.output;
    GpsimView va = view_of(a.output), vb = view_of(b.output);
    ASSERT_EQ(vb.eeprom.size(), 64u) << b.output;
    ASSERT_EQ(va.eeprom.size(), 64u) << a.output;
    // Everything up to the data EEPROM dump: the runs, the watchdog resets,
    // every register.
    EXPECT_EQ(va.run, vb.run);
    EXPECT_EQ(count_of(vb.run, "Reset on Watch Dog Timer expire"), c.resets) << vb.run;
    // Data EEPROM: the bytes gpasm's file gives and the one the program
    // writes. gpsim starts the others at 00h, a chip PGXPROG wrote has FFh.
    std::map<uint32_t, uint8_t> given;
    std::string error;
    ASSERT_TRUE(emu::parse_intel_hex(read_file(dir / "IN.HEX"), &given, &error)) << error;
    for (unsigned i = 0; i < 64; ++i) {
        if (given.count(0x4200 + 2 * i) || (c.resets && i == 0x10))
            EXPECT_EQ(va.eeprom[i], vb.eeprom[i]) << "data EEPROM byte " << i;
        else
            EXPECT_EQ(vb.eeprom[i], 0xFF) << "data EEPROM byte " << i << " read back";
    }
    if (c.resets) {
        // Started 1 + resets times: PORTB = first data byte (30h) + starts,
        // the word at 3FFh returned 42h, the count in data EEPROM byte 10h.
        int starts = 1 + c.resets;
        EXPECT_EQ(register_at(vb.run, 0x06), 0x30 + starts) << vb.run;
        EXPECT_EQ(register_at(vb.run, 0x20), starts) << vb.run;
        EXPECT_EQ(register_at(vb.run, 0x21), 0x42) << vb.run;
        EXPECT_EQ(vb.eeprom[0x10], starts);
    } else {
        EXPECT_EQ(register_at(vb.run, 0x06), 0x7E) << vb.run;
        EXPECT_EQ(register_at(vb.run, 0x2F), 0x9C) << vb.run;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, GpasmProgram, testing::ValuesIn(kPics),
                         [](const testing::TestParamInfo<PicCase>& info) { return std::string(info.param.name); });

}  // namespace
