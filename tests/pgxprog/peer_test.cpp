// PGXPROG against the HEX files other programs of the field write: srec_cat
// (srecord) with a start address, in 16-bit word records, and gpasm
// (gputils) in its 8-bit and 16-bit forms. Each file is made by the peer
// program on the host, then written to a chip model by PGXPROG on the
// emulated PC.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "emu/chips/eeprom24c.h"
#include "emu/chips/pic16f84a.h"
#include "prog_pc.h"

using namespace pgxprog_test;

namespace {

namespace fs = std::filesystem;

class Peer : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pgxprog-peer-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `command` in the test's directory; the peer must be installed.
    void run(const std::string& command) {
        std::string cmd = "cd " + dir_ + " && " + command + " >peer.log 2>&1";
        int st = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << command << "\n" << read("peer.log");
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }

    std::string dir_;
};

TEST_F(Peer, SrecCatFilesWithAStartAddressAreWrittenWordRecordsRefused) {
    std::string image(256, 0);
    for (int i = 0; i < 256; i++)
        image[i] = char(i * 13 + 5);
    write("IMAGE.BIN", image);
    // Linear (04) with a 32-bit start address (05); 16-bit addresses with
    // the start address in the end record; 16-bit word records.
    ASSERT_NO_FATAL_FAILURE(run("srec_cat IMAGE.BIN -binary -execution-start-address 0x1234 -o START.HEX -intel"));
    ASSERT_NO_FATAL_FAILURE(run("srec_cat IMAGE.BIN -binary -execution-start-address 0x100 -o SHORT.HEX -intel "
                                "-address-length=2"));
    ASSERT_NO_FATAL_FAILURE(run("srec_cat IMAGE.BIN -binary -o WORDS.HEX -intel-hexadecimal-16"));
    ASSERT_NE(read("START.HEX").find(":0400000500001234B1"), std::string::npos) << read("START.HEX");

    emu::Eeprom24c chip(emu::Eeprom24c::k24c02);
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    for (const char* name : {"START.HEX", "SHORT.HEX", "WORDS.HEX"})
        pc.m.drives().write_file(name, read(name));
    for (const char* name : {"START.HEX", "SHORT.HEX"}) {
        chip.erase();
        ProgRun r = pc.prog(std::string("24C02 WRITE ") + name);
        EXPECT_EQ(r.exit_code(), 0) << name << "\n" << r.out;
        EXPECT_EQ(std::string(chip.memory().begin(), chip.memory().end()), image) << name;
    }
    chip.erase();
    ProgRun r = pc.prog("24C02 WRITE WORDS.HEX");
    EXPECT_EQ(r.exit_code(), 5);
    EXPECT_EQ(r.out, "WORDS.HEX line 1: 16-bit word records (INHX16?), not 8-bit (INHX8M)\r\n");
    EXPECT_EQ(chip.memory(), std::vector<uint8_t>(256, 0xFF));
}

TEST_F(Peer, GpasmInhx8mIsWrittenInhx16Refused) {
    write("BLINK.ASM", "\tlist p=16f84a\n"
                       "\t__config 0x3FF1\n"
                       "\torg 0\n"
                       "start\tbsf 3, 5\n"
                       "\tclrf 6\n"
                       "\tgoto start\n"
                       "\torg 0x2100\n"
                       "\tde 0x5A, 0xA5\n"
                       "\tend\n");
    ASSERT_NO_FATAL_FAILURE(run("gpasm -a inhx8m -o eight.hex BLINK.ASM"));
    ASSERT_NO_FATAL_FAILURE(run("gpasm -a inhx16 -o words.hex BLINK.ASM"));

    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    pc.m.drives().write_file("EIGHT.HEX", read("eight.hex"));
    pc.m.drives().write_file("WORDS.HEX", read("words.hex"));
    ProgRun r = pc.prog("16F84A WRITE EIGHT.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(chip.program()[0], 0x1683);
    EXPECT_EQ(chip.program()[2], 0x2800);
    EXPECT_EQ(chip.config(), 0x3FF1);
    EXPECT_EQ(chip.data_memory()[1], 0xA5);
    r = pc.prog("16F84A VERIFY WORDS.HEX");
    EXPECT_EQ(r.exit_code(), 5);
    EXPECT_EQ(r.out.substr(r.out.find(':')), ": 16-bit word records (INHX16?), not 8-bit (INHX8M)\r\n") << r.out;
}

}  // namespace
