// Whole programming sessions on the emulated PC: PGX21 installed on COM1,
// PGXPROG's actions against the chip models, PGX21 removed, on every
// profile with the timer in mode 3 and in mode 2 and the BIOS clock tick
// running. Every run must leave the chip models without a single timing or
// protocol violation.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "emu/devices/chip_image.h"
#include "emu/devices/eeprom24c.h"
#include "emu/devices/pic16f84a.h"
#include "prog_pc.h"
#include "tests/driver_port/setups.h"

#ifndef SAMPLES_DIR
#error "SAMPLES_DIR must name pgxprog/samples"
#endif

namespace pgxprog_test {
namespace {

using port_test::Setup;

std::string Sample(const char *name)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(emu::ReadFileBytes(std::string(SAMPLES_DIR) + "/" + name, &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

std::map<uint32_t, uint8_t> ParseHex(const std::string &text)
{
    std::map<uint32_t, uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(emu::ParseIntelHex(text, &bytes, &error)) << error;
    return bytes;
}

std::string Violations(const emu::Chip &chip)
{
    std::string all;
    for (const emu::ChipViolation &v : chip.violations())
        all += v.text() + "\n";
    return all;
}

class Session : public ::testing::TestWithParam<Setup> {
protected:
    // A PC with `chip` behind the programmer and PGX21 installed.
    std::unique_ptr<ProgPc> Pc(emu::Chip *chip)
    {
        emu::Profile profile;
        EXPECT_TRUE(emu::Profile::by_name(GetParam().profile, &profile));
        auto pc = std::make_unique<ProgPc>(chip, profile, GetParam().mode);
        pc->m.enable_timer_irq(true);
        emu::RunResult r = pc->pgx21("COM1");
        EXPECT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
        return pc;
    }

    // Runs PGXPROG and checks its exit code and first line.
    static void Expect(ProgPc &pc, const std::string &args, int code, const std::string &first_line)
    {
        ProgRun r = pc.prog(args);
        ASSERT_TRUE(r.result.exited()) << args << ": " << emu::to_string(r.result.reason) << " "
                                       << r.result.error;
        EXPECT_EQ(r.exit_code(), code) << args << "\n" << r.out;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), first_line) << args;
    }

    static void Remove(ProgPc &pc)
    {
        emu::RunResult r = pc.pgx21("REMOVE");
        EXPECT_EQ(r.out, "Driver uninstalled\r\n");
        EXPECT_EQ(r.exit_code, 0);
    }
};

TEST_P(Session, Eeprom24c02)
{
    emu::Eeprom24c chip(emu::Eeprom24c::k24c02);
    auto pc = Pc(&chip);
    const std::string bin = Sample("24C02.BIN");
    const std::vector<uint8_t> image(bin.begin(), bin.end());
    pc->m.write_file("24C02.HEX", Sample("24C02.HEX"));
    pc->m.write_file("24C02.BIN", bin);

    // WRITE: the chip holds the file.
    Expect(*pc, "24C02 WRITE 24C02.HEX", 0, "Wrote the 24C02, verified.\r\n");
    EXPECT_EQ(chip.memory(), image);
    // READ gives the chip, as HEX and as a raw image.
    Expect(*pc, "24c02 read OUT.HEX", 0, "Read the 24C02 into OUT.HEX\r\n");
    std::map<uint32_t, uint8_t> read = ParseHex(pc->m.read_file("OUT.HEX"));
    ASSERT_EQ(read.size(), 256u);
    for (auto [a, v] : read)
        EXPECT_EQ(v, chip.memory()[a]) << a;
    Expect(*pc, "24C02 READ OUT.BIN", 0, "Read the 24C02 into OUT.BIN\r\n");
    EXPECT_EQ(pc->m.read_file("OUT.BIN"), bin);
    // A file that cannot be created is a file problem, named with DOS's
    // error in words.
    Expect(*pc, "24C02 READ NODIR\\OUT.HEX", 5, "Cannot create NODIR\\OUT.HEX: path not found\r\n");
    // VERIFY passes, and finds one flipped bit by its address.
    Expect(*pc, "24C02 VERIFY 24C02.BIN", 0, "Verify passed: the 24C02 matches 24C02.BIN\r\n");
    chip.memory()[0x12] ^= 0x01;
    char line[64];
    snprintf(line, sizeof line, "Verify failed at 0012h: read %02Xh, expected %02Xh\r\n", chip.memory()[0x12],
             image[0x12]);
    Expect(*pc, "24C02 VERIFY 24C02.HEX", 4, line);
    // ERASE, then BLANK passes; a byte that is not FFh fails it.
    Expect(*pc, "24C02 ERASE", 0, "Erased the 24C02, verified.\r\n");
    EXPECT_EQ(chip.memory(), std::vector<uint8_t>(256, 0xFF));
    Expect(*pc, "24C02 BLANK", 0, "The 24C02 is blank.\r\n");
    chip.memory()[0xFE] = 0x7F;
    Expect(*pc, "24C02 BLANK", 4, "Blank check failed at 00FEh: read 7Fh\r\n");
    // A bad file never reaches the chip.
    std::string bad = Sample("24C02.HEX");
    bad[bad.find('\n') - 2] ^= 1;   // the first record's checksum
    pc->m.write_file("BAD.HEX", bad);
    std::vector<uint8_t> before = chip.memory();
    Expect(*pc, "24C02 WRITE BAD.HEX", 5, "BAD.HEX line 1: bad checksum\r\n");
    EXPECT_EQ(chip.memory(), before);
    // A write-protected chip takes nothing: the verify says where.
    chip.write_protect = true;
    snprintf(line, sizeof line, "Verify failed at 0000h: read FFh, expected %02Xh\r\n", image[0]);
    Expect(*pc, "24C02 WRITE 24C02.BIN", 4, line);
    EXPECT_EQ(chip.memory(), before);

    Remove(*pc);
    EXPECT_EQ(Violations(chip), "");
}

TEST_P(Session, Pic16f84a)
{
    emu::Pic16f84a chip;
    auto pc = Pc(&chip);
    const std::string blink = Sample("BLINK.HEX");
    pc->m.write_file("BLINK.HEX", blink);
    emu::Pic16f84a want;
    std::string error;
    ASSERT_TRUE(want.from_hex(blink, &error)) << error;

    // WRITE: the chip holds the file, configuration word included.
    Expect(*pc, "16F84A WRITE BLINK.HEX", 0, "Wrote the 16F84A, verified.\r\n");
    EXPECT_EQ(chip.to_hex(), want.to_hex());
    EXPECT_EQ(chip.config(), 0x3FF1);
    // READ gives the chip.
    Expect(*pc, "16f84a READ OUT.HEX", 0, "Read the 16F84A into OUT.HEX\r\n");
    emu::Pic16f84a read;
    ASSERT_TRUE(read.from_hex(pc->m.read_file("OUT.HEX"), &error)) << error;
    EXPECT_EQ(read.to_hex(), chip.to_hex());
    Expect(*pc, "16F84A VERIFY BLINK.HEX", 0, "Verify passed: the 16F84A matches BLINK.HEX\r\n");
    // One flipped bit in program memory, and one in data memory.
    chip.program()[3] ^= 0x0001;
    Expect(*pc, "16F84A VERIFY BLINK.HEX", 4, "Verify failed at 0003h: read 0987h, expected 0986h\r\n");
    chip.program()[3] ^= 0x0001;
    chip.data_memory()[2] ^= 0x80;
    Expect(*pc, "16F84A VERIFY OUT.HEX", 4, "Verify failed at 2102h: read D8h, expected 58h\r\n");
    // ERASE, then BLANK.
    Expect(*pc, "16F84A ERASE", 0, "Erased the 16F84A.\r\n");
    Expect(*pc, "16F84A BLANK", 0, "The 16F84A is blank.\r\n");
    // Code protection goes on last, and a later WRITE takes it off again.
    std::string prot = blink;
    size_t at = prot.find(":02400E00F13F80");
    ASSERT_NE(at, std::string::npos);
    prot.replace(at, 15, ":02400E00813FF0");   // 3F81h: code protected
    pc->m.write_file("PROT.HEX", prot);
    Expect(*pc, "16F84A WRITE PROT.HEX", 0, "Wrote the 16F84A, verified.\r\n");
    EXPECT_TRUE(chip.code_protected());
    EXPECT_EQ(chip.program()[0], 0x1683);
    Expect(*pc, "16F84A WRITE BLINK.HEX", 0, "Wrote the 16F84A, verified.\r\n");
    EXPECT_EQ(chip.to_hex(), want.to_hex());

    Remove(*pc);
    EXPECT_EQ(Violations(chip), "");
}

INSTANTIATE_TEST_SUITE_P(Setups, Session, port_test::kAllSetups, port_test::SetupName);

// Every EEPROM size, full: the 24C01's 7-bit word address, 8- and 16-byte
// pages, and the block bits of the 24C04/08/16 in the control byte. Each
// 256-byte block holds a pattern of its own, so a block written or read in
// another block's place shows.
TEST(Eeproms, EverySizeWrittenAndReadWhole)
{
    const struct {
        emu::Eeprom24c::Kind kind;
        const char *name;
        size_t size;
    } kinds[] = {{emu::Eeprom24c::k24c01, "24C01", 128},  {emu::Eeprom24c::k24c02, "24C02", 256},
                 {emu::Eeprom24c::k24c04, "24C04", 512},  {emu::Eeprom24c::k24c08, "24C08", 1024},
                 {emu::Eeprom24c::k24c16, "24C16", 2048}};
    for (const auto &k : kinds) {
        emu::Eeprom24c chip(k.kind);
        ProgPc pc(&chip);
        ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
        std::string image(k.size, 0);
        for (size_t a = 0; a < k.size; a++)
            image[a] = char(a * 7 + (a >> 8) * 0x55 + 1);
        pc.m.write_file("IMAGE.BIN", image);
        ProgRun r = pc.prog(std::string(k.name) + " WRITE IMAGE.BIN");
        EXPECT_EQ(r.exit_code(), 0) << k.name << "\n" << r.out;
        EXPECT_EQ(std::string(chip.memory().begin(), chip.memory().end()), image) << k.name;
        r = pc.prog(std::string(k.name) + " READ BACK.BIN");
        EXPECT_EQ(r.exit_code(), 0) << k.name << "\n" << r.out;
        EXPECT_EQ(pc.m.read_file("BACK.BIN"), image) << k.name;
        EXPECT_EQ(Violations(chip), "") << k.name;
    }
}

// A driver installed with HIGH turns the programming voltage on at every
// SETPIN on VCC, before any bit: the PIC then enters programming mode at
// once, and PGXPROG's sessions work the same.
TEST(HighOption, PicSessionsWork)
{
    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1 HIGH").exit_code, 0);
    pc.m.write_file("BLINK.HEX", Sample("BLINK.HEX"));
    ProgRun r = pc.prog("16F84A WRITE BLINK.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    r = pc.prog("16F84A VERIFY BLINK.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(chip.program()[6], 0x2803);
    EXPECT_EQ(Violations(chip), "");
}

// Ctrl-C in the middle of a WRITE: DOS notices it at the next progress
// figure, between two words, and the exit routine takes the chip out of
// programming mode before PGXPROG ends with 255. Nothing is cut short: no
// command during a programming cycle, no violation; the next WRITE works.
TEST(CtrlC, LeavesProgrammingModeBetweenWords)
{
    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    emu::Pic16f84a want;
    for (int w = 0; w < 1024; w++)
        want.program()[w] = uint16_t(w);
    pc.m.write_file("FULL.HEX", want.to_hex());
    emu::Limits limits;
    limits.max_instructions = 0;
    limits.max_time = pc.m.now() + 2 * emu::kPicosPerSecond;
    emu::RunResult r = pc.m.run(PGXPROG_EXE, "16F84A WRITE FULL.HEX", limits);
    ASSERT_EQ(r.reason, emu::StopReason::Budget) << r.error;
    ASSERT_TRUE(chip.program_mode());
    pc.m.keyboard().press_ctrl_c();
    limits.max_time = 0;
    r = pc.m.resume(limits);
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_FALSE(pc.programmer.vpp_at(pc.m.now() + emu::kPicosPerMilli));
    EXPECT_FALSE(chip.program_mode());
    EXPECT_EQ(chip.program()[1], 0x0001);       // some words were programmed
    EXPECT_EQ(chip.program()[1023], 0x3FFF);    // not all of them
    EXPECT_EQ(Violations(chip), "");
    ProgRun again = pc.prog("16F84A WRITE FULL.HEX");
    EXPECT_EQ(again.exit_code(), 0) << again.out;
    EXPECT_EQ(chip.to_hex(), want.to_hex());
}

}  // namespace
}  // namespace pgxprog_test
