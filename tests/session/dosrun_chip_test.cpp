// dosrun with a chip behind the programmer: the chip file read at the start
// and written back at the end, the chip's broken rules on stderr, the chip's
// side of the lines in the trace, and a wrong kind or file refused before
// anything runs. Then the whole session as a user runs it, from a batch
// file on every profile and timer mode: PGX21 installed, CHIPTEST writing
// and reading back the chip, PGX21 REMOVE leaving vectors and memory as
// they were (--leaks).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "emu/chips/chip_image.h"
#include "emu/chips/pic16f84a.h"

#if !defined(DOSRUN_PATH) || !defined(PGX21_EXE) || !defined(CHIPTEST_EXE)
#error "DOSRUN_PATH, PGX21_EXE and CHIPTEST_EXE must name the executables"
#endif

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DosrunChip : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dosrun-chip-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::copy_file(PGX21_EXE, dir_ + "/PGX21.EXE");
        fs::copy_file(CHIPTEST_EXE, dir_ + "/CHIPTEST.EXE");
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome dosrun(const std::string& options, const std::string& program) {
        std::string cmd = std::string(DOSRUN_PATH) + " --drive C=" + dir_ + " " + options + " " + program +
                          " </dev/null >" + dir_ + "/out.txt 2>" + dir_ + "/err.txt";
        int st = std::system(cmd.c_str());
        Outcome o;
        o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        o.out = read_all(dir_ + "/out.txt");
        o.err = read_all(dir_ + "/err.txt");
        return o;
    }

    std::string dir_;
};

TEST_F(DosrunChip, AMissingFileStartsErasedAndIsWrittenAtTheEnd) {
    struct Case {
        const char* kind;
        const char* file;
    };
    for (const Case& c : {Case{"24c16", "EE.BIN"}, Case{"pic16f84a", "PIC.HEX"}}) {
        SCOPED_TRACE(c.kind);
        std::string file = dir_ + "/" + c.file;
        Outcome o = dosrun(std::string("--chip ") + c.kind + "=" + file, "PGX21.EXE COM1");
        EXPECT_EQ(o.code, 0) << o.out << o.err;
        // The driver ends with the PC: dosrun says so, and where to run its clients.
        EXPECT_EQ(o.err, "dosrun: PGX21.EXE stays resident until this PC ends; run the programs that use it in one "
                         "session: a batch file, or the DOS prompt (dosrun with no program)\n0 violations\n");
        std::string image = read_all(file);
        if (c.kind[0] == '2') {
            EXPECT_EQ(image, std::string(2048, '\xFF'));
            continue;
        }
        std::map<uint32_t, uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(emu::parse_intel_hex(image, &bytes, &error)) << error;
        EXPECT_EQ(bytes.size(), 2u * (1024 + 4 + 1 + 64));
        EXPECT_EQ(bytes[0x0000], 0xFF);
        EXPECT_EQ(bytes[0x0001], 0x3F);
        EXPECT_EQ(bytes[0x400E], 0xFF);
        EXPECT_EQ(bytes[0x400F], 0x3F);
        EXPECT_EQ(bytes[0x427E], 0xFF);
        EXPECT_EQ(bytes[0x427F], 0x00);
    }
}

TEST_F(DosrunChip, AnExistingFileIsLoadedAndKept) {
    std::string bin = dir_ + "/EE.BIN", hex = dir_ + "/PIC.HEX";
    std::string image(128, '\x00');
    image[0x7F] = 0x77;
    std::ofstream(bin, std::ios::binary) << image;
    EXPECT_EQ(dosrun("--chip 24c01=" + bin, "PGX21.EXE COM1").code, 0);
    EXPECT_EQ(read_all(bin), image);
    std::ofstream(hex) << ":020000000528D1\r\n:00000001FF\r\n";
    EXPECT_EQ(dosrun("--chip pic16f84a=" + hex, "PGX21.EXE COM1").code, 0);
    EXPECT_EQ(read_all(hex).substr(0, 15), ":100000000528FF");
}

TEST_F(DosrunChip, TheTraceShowsTheChip) {
    std::string vcd = dir_ + "/T.VCD";
    Outcome o = dosrun("--trace " + vcd + " --chip pic16f84a=" + dir_ + "/P.HEX", "PGX21.EXE COM1");
    EXPECT_EQ(o.code, 0) << o.err;
    std::string text = read_all(vcd);
    EXPECT_NE(text.find("$scope module pic16f84a $end"), std::string::npos);
    EXPECT_NE(text.find("$var wire 6 2 command $end"), std::string::npos);
}

TEST_F(DosrunChip, BadKindsAndFilesAreRefusedBeforeTheRun) {
    std::ofstream(dir_ + "/SHORT.BIN", std::ios::binary) << std::string(100, '\0');
    std::ofstream(dir_ + "/BAD.HEX") << ":0200000005280\n";
    struct Case {
        std::string options, message;
    };
    const Case cases[] = {
        {"--chip 24c32=" + dir_ + "/X.BIN", "24c32"},
        {"--chip 24c02", "KIND=FILE"},
        {"--chip 24c02=" + dir_ + "/SHORT.BIN", "100 bytes"},
        {"--chip pic16f84a=" + dir_ + "/BAD.HEX", "line 1"},
        {"--com1 stuck-low --chip 24c02=" + dir_ + "/X.BIN", "--com1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Outcome o = dosrun(c.options, "PGX21.EXE COM1");
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("Driver"), std::string::npos) << o.out;
    }
    EXPECT_EQ(read_all(dir_ + "/SHORT.BIN").size(), 100u);
}

// What a resident driver keeps is named: its interrupt vectors and its
// memory block, and the count.
TEST_F(DosrunChip, LeaksNameWhatAResidentDriverKeeps) {
    Outcome o = dosrun("--leaks --com1 programmer", "PGX21.EXE COM1");
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.err.find("dosrun: vector 52h is "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(" bytes, owner PGX21, PSP "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(" still allocated\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(" not as at the start\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("vectors and memory as at the start"), std::string::npos) << o.err;
}

// A PIC session with an EEPROM in the socket breaks the EEPROM's rules
// over and over (PGXPROG's READ of a 16F84A: thousands of times): stderr
// gives each rule once, with its count, first and worst breach, and the
// count line as ever; --violations-all lists every breach.
TEST_F(DosrunChip, ViolationsComeOncePerRuleUnlessAllAreAsked) {
    const std::string bat = "@ECHO OFF\r\nPGX21 COM1\r\nCHIPTEST PIC\r\nPGX21 REMOVE\r\n";
    std::ofstream(dir_ + "/WRONG.BAT", std::ios::binary) << bat;
    Outcome o = dosrun("--chip 24c02=" + dir_ + "/EE.BIN", "WRONG.BAT");
    Outcome all = dosrun("--violations-all --chip 24c02=" + dir_ + "/EE.BIN", "WRONG.BAT");
    auto lines = [](const std::string& text) {
        std::vector<std::string> v;
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            v.push_back(text.substr(at, nl - at));
        return v;
    };
    std::vector<std::string> every = lines(all.err), summary = lines(o.err);
    ASSERT_GT(every.size(), 10u) << all.err;
    // The EEPROM never answered the PIC session, and both lists say so first.
    for (std::vector<std::string>* list : {&every, &summary}) {
        EXPECT_EQ(list->front().rfind("the 24c02 never answered", 0), 0u) << list->front();
        list->erase(list->begin());
    }
    // The count line is the same, and counts the lines --violations-all gave.
    std::string count = std::to_string(every.size() - 1) + " violations";
    EXPECT_EQ(every.back(), count);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.back(), count);
    EXPECT_LT(summary.size(), every.size() / 2) << o.err;
    // Each rule once; a rule broken more often gives its count, first, worst.
    size_t counted = 0;
    for (size_t i = 0; i + 1 < summary.size(); ++i) {
        const std::string& l = summary[i];
        size_t broken = l.find(" broken ");
        if (l.rfind("  ", 0) == 0)
            continue;
        if (broken == std::string::npos) {
            ++counted;  // a rule broken once: the breach itself
            continue;
        }
        counted += std::stoul(l.substr(broken + 8));
        ASSERT_LT(i + 1, summary.size());
        EXPECT_EQ(summary[i + 1].rfind("  first ", 0), 0u) << summary[i + 1];
    }
    EXPECT_EQ(counted, every.size() - 1);
}

struct Setup {
    const char* profile;
    const char* mode;
};

class DosrunSession : public DosrunChip, public testing::WithParamInterface<Setup> {};

// The session a user runs; CHIPTEST's argument picks the chip.
const char kSessionBat[] = "@ECHO OFF\r\n"
                           "PGX21 COM1\r\n"
                           "IF ERRORLEVEL 1 GOTO end\r\n"
                           "CHIPTEST %1\r\n"
                           "PGX21 REMOVE\r\n"
                           ":end\r\n";

TEST_P(DosrunSession, InstallProgramAChipAndRemove) {
    std::ofstream(dir_ + "/SESSION.BAT", std::ios::binary) << kSessionBat;
    std::string options = std::string("--leaks --profile ") + GetParam().profile + " --timer-mode " + GetParam().mode;

    std::string bin = dir_ + "/EE.BIN";
    Outcome o = dosrun(options + " --chip 24c02=" + bin, "SESSION.BAT EEPROM");
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("\nEEPROM OK\nDriver uninstalled\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "0 violations\ndosrun: vectors and memory as at the start\n");
    std::string want(256, '\xFF');
    want.replace(0x10, 4, "\x12\x34\xA5\x5A");
    EXPECT_EQ(read_all(bin), want);

    std::string hex = dir_ + "/PIC.HEX";
    o = dosrun(options + " --chip pic16f84a=" + hex, "SESSION.BAT PIC");
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("\nPIC OK\nDriver uninstalled\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "0 violations\ndosrun: vectors and memory as at the start\n");
    emu::Pic16f84a pic;
    std::string error;
    ASSERT_TRUE(pic.load_file(hex, &error)) << error;
    std::vector<uint16_t> words(pic.program().begin(), pic.program().begin() + 4);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x2805, 0x0123, 0x3FFE, 0x3FFF}));
    EXPECT_EQ(pic.data_memory()[3], 0xC3);
    EXPECT_EQ(pic.data_memory()[4], 0xFF);
    EXPECT_EQ(pic.config(), 0x3FFF);
}

INSTANTIATE_TEST_SUITE_P(Profiles, DosrunSession,
                         testing::Values(Setup{"at8", "3"}, Setup{"at8", "2"}, Setup{"486dx2", "3"},
                                         Setup{"486dx2", "2"}, Setup{"p200", "3"}, Setup{"p200", "2"}),
                         [](const testing::TestParamInfo<Setup>& info) {
                             std::string n = info.param.profile;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n + "_mode" + info.param.mode;
                         });

}  // namespace
