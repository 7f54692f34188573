// Whole programming sessions on the emulated PC: PGX21 installed on COM1,
// PGXPROG's actions against the chip models, PGX21 removed, on every
// profile with the timer in mode 3 and in mode 2 and the BIOS clock tick
// running. Every run must leave the chip models without a single timing or
// protocol violation.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "emu/chips/chip_image.h"
#include "emu/chips/eeprom24c.h"
#include "emu/chips/pic16f84a.h"
#include "prog_pc.h"
#include "tests/driver_port/setups.h"

#ifndef SAMPLES_DIR
#error "SAMPLES_DIR must name pgxprog/samples"
#endif

using namespace pgxprog_test;

namespace {

using driver_port_test::Setup;

std::string sample(const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(emu::read_file_bytes(std::string(SAMPLES_DIR) + "/" + name, &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

std::map<uint32_t, uint8_t> parse_hex(const std::string& text) {
    std::map<uint32_t, uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(emu::parse_intel_hex(text, &bytes, &error)) << error;
    return bytes;
}

std::string violations_of(const emu::Chip& chip) {
    std::string all;
    for (const emu::ChipViolation& v : chip.violations())
        all += v.text() + "\n";
    return all;
}

// The sample files are DOS text (TYPE shows a file of bare LFs as a
// staircase): every line of every text sample ends in CR LF.
TEST(Samples, TextFilesHaveDosLineEnds) {
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLES_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".BIN")
            continue;
        std::string text = sample(name.c_str());
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << name << ": a bare LF at byte " << at;
        EXPECT_TRUE(text.empty() || text.back() == '\n') << name << ": its last line has no line end";
    }
}

class Session : public ::testing::TestWithParam<Setup> {
protected:
    // A PC with `chip` behind the programmer and PGX21 installed.
    std::unique_ptr<ProgPc> make_pc(emu::Chip* chip) {
        emu::Profile profile;
        EXPECT_TRUE(emu::Profile::by_name(GetParam().profile, &profile));
        auto pc = std::make_unique<ProgPc>(chip, profile, GetParam().mode);
        pc->m.interrupts().enable_timer(true);
        emu::RunResult r = pc->pgx21("COM1");
        EXPECT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
        return pc;
    }

    // Runs PGXPROG and checks its exit code and first line.
    static void expect_run(ProgPc& pc, const std::string& args, int code, const std::string& first_line) {
        ProgRun r = pc.prog(args);
        ASSERT_TRUE(r.result.exited()) << args << ": " << emu::to_string(r.result.reason) << " " << r.result.error;
        EXPECT_EQ(r.exit_code(), code) << args << "\n" << r.out;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), first_line) << args;
    }

    static void remove_driver(ProgPc& pc) {
        emu::RunResult r = pc.pgx21("REMOVE");
        EXPECT_EQ(r.out, "Driver uninstalled\r\n");
        EXPECT_EQ(r.exit_code, 0);
    }
};

TEST_P(Session, Eeprom24c02) {
    emu::Eeprom24c chip(emu::Eeprom24c::k24c02);
    auto pc = make_pc(&chip);
    const std::string bin = sample("24C02.BIN");
    const std::vector<uint8_t> image(bin.begin(), bin.end());
    pc->m.drives().write_file("24C02.HEX", sample("24C02.HEX"));
    pc->m.drives().write_file("24C02.BIN", bin);

    // WRITE: the chip holds the file.
    expect_run(*pc, "24C02 WRITE 24C02.HEX", 0, "Wrote the 24C02, verified.\r\n");
    EXPECT_EQ(chip.memory(), image);
    // READ gives the chip, as HEX and as a raw image.
    expect_run(*pc, "24c02 read OUT.HEX", 0, "Read the 24C02 into OUT.HEX\r\n");
    std::map<uint32_t, uint8_t> read = parse_hex(pc->m.drives().read_file("OUT.HEX"));
    ASSERT_EQ(read.size(), 256u);
    for (auto [a, v] : read)
        EXPECT_EQ(v, chip.memory()[a]) << a;
    expect_run(*pc, "24C02 READ OUT.BIN", 0, "Read the 24C02 into OUT.BIN\r\n");
    EXPECT_EQ(pc->m.drives().read_file("OUT.BIN"), bin);
    // A file that cannot be created is a file problem, named with DOS's
    // error in words.
    expect_run(*pc, "24C02 READ NODIR\\OUT.HEX", 5, "Cannot create NODIR\\OUT.HEX: path not found\r\n");
    // VERIFY passes, and finds one flipped bit by its address.
    expect_run(*pc, "24C02 VERIFY 24C02.BIN", 0, "Verify passed: the 24C02 matches 24C02.BIN\r\n");
    chip.memory()[0x12] ^= 0x01;
    char line[64];
    snprintf(line, sizeof line, "Verify failed at 0012h: read %02Xh, expected %02Xh\r\n", chip.memory()[0x12],
             image[0x12]);
    expect_run(*pc, "24C02 VERIFY 24C02.HEX", 4, line);
    // ERASE, then BLANK passes; a byte that is not FFh fails it.
    expect_run(*pc, "24C02 ERASE", 0, "Erased the 24C02, verified.\r\n");
    EXPECT_EQ(chip.memory(), std::vector<uint8_t>(256, 0xFF));
    expect_run(*pc, "24C02 BLANK", 0, "The 24C02 is blank.\r\n");
    chip.memory()[0xFE] = 0x7F;
    expect_run(*pc, "24C02 BLANK", 4, "Blank check failed at 00FEh: read 7Fh\r\n");
    // A bad file never reaches the chip.
    std::string bad = sample("24C02.HEX");
    bad[bad.find('\n') - 2] ^= 1;  // the first record's checksum
    pc->m.drives().write_file("BAD.HEX", bad);
    std::vector<uint8_t> before = chip.memory();
    expect_run(*pc, "24C02 WRITE BAD.HEX", 5, "BAD.HEX line 1: bad checksum\r\n");
    EXPECT_EQ(chip.memory(), before);
    // A write-protected chip takes nothing: the verify says where.
    chip.write_protect = true;
    snprintf(line, sizeof line, "Verify failed at 0000h: read FFh, expected %02Xh\r\n", image[0]);
    expect_run(*pc, "24C02 WRITE 24C02.BIN", 4, line);
    EXPECT_EQ(chip.memory(), before);

    remove_driver(*pc);
    EXPECT_EQ(violations_of(chip), "");
}

TEST_P(Session, Pic16f84a) {
    emu::Pic16f84a chip;
    auto pc = make_pc(&chip);
    const std::string blink = sample("BLINK.HEX");
    pc->m.drives().write_file("BLINK.HEX", blink);
    emu::Pic16f84a want;
    std::string error;
    ASSERT_TRUE(want.from_hex(blink, &error)) << error;

    // WRITE: the chip holds the file, configuration word included.
    expect_run(*pc, "16F84A WRITE BLINK.HEX", 0, "Wrote the 16F84A, verified.\r\n");
    EXPECT_EQ(chip.to_hex(), want.to_hex());
    EXPECT_EQ(chip.config(), 0x3FF1);
    // READ gives the chip.
    expect_run(*pc, "16f84a READ OUT.HEX", 0, "Read the 16F84A into OUT.HEX\r\n");
    emu::Pic16f84a read;
    ASSERT_TRUE(read.from_hex(pc->m.drives().read_file("OUT.HEX"), &error)) << error;
    EXPECT_EQ(read.to_hex(), chip.to_hex());
    expect_run(*pc, "16F84A VERIFY BLINK.HEX", 0, "Verify passed: the 16F84A matches BLINK.HEX\r\n");
    // One flipped bit in program memory, and one in data memory.
    chip.program()[3] ^= 0x0001;
    expect_run(*pc, "16F84A VERIFY BLINK.HEX", 4, "Verify failed at 0003h: read 0987h, expected 0986h\r\n");
    chip.program()[3] ^= 0x0001;
    chip.data_memory()[2] ^= 0x80;
    expect_run(*pc, "16F84A VERIFY OUT.HEX", 4, "Verify failed at 2102h: read D8h, expected 58h\r\n");
    // ERASE, then BLANK.
    expect_run(*pc, "16F84A ERASE", 0, "Erased the 16F84A.\r\n");
    expect_run(*pc, "16F84A BLANK", 0, "The 16F84A is blank.\r\n");
    // Code protection goes on last, and a later WRITE takes it off again.
    std::string prot = blink;
    size_t at = prot.find(":02400E00F13F80");
    ASSERT_NE(at, std::string::npos);
    prot.replace(at, 15, ":02400E00813FF0");  // 3F81h: code protected
    pc->m.drives().write_file("PROT.HEX", prot);
    expect_run(*pc, "16F84A WRITE PROT.HEX", 0, "Wrote the 16F84A, verified.\r\n");
    EXPECT_TRUE(chip.code_protected());
    EXPECT_EQ(chip.program()[0], 0x1683);
    expect_run(*pc, "16F84A WRITE BLINK.HEX", 0, "Wrote the 16F84A, verified.\r\n");
    EXPECT_EQ(chip.to_hex(), want.to_hex());

    remove_driver(*pc);
    EXPECT_EQ(violations_of(chip), "");
}

INSTANTIATE_TEST_SUITE_P(Setups, Session, driver_port_test::kAllSetups, driver_port_test::setup_name);

// Every EEPROM size, full: the 24C01's 7-bit word address, 8- and 16-byte
// pages, and the block bits of the 24C04/08/16 in the control byte. Each
// 256-byte block holds a pattern of its own, so a block written or read in
// another block's place shows.
TEST(Eeproms, EverySizeWrittenAndReadWhole) {
    const struct {
        emu::Eeprom24c::Kind kind;
        const char* name;
        size_t size;
    } kinds[] = {{emu::Eeprom24c::k24c01, "24C01", 128},
                 {emu::Eeprom24c::k24c02, "24C02", 256},
                 {emu::Eeprom24c::k24c04, "24C04", 512},
                 {emu::Eeprom24c::k24c08, "24C08", 1024},
                 {emu::Eeprom24c::k24c16, "24C16", 2048}};
    for (const auto& k : kinds) {
        emu::Eeprom24c chip(k.kind);
        ProgPc pc(&chip);
        ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
        std::string image(k.size, 0);
        for (size_t a = 0; a < k.size; a++)
            image[a] = char(a * 7 + (a >> 8) * 0x55 + 1);
        pc.m.drives().write_file("IMAGE.BIN", image);
        ProgRun r = pc.prog(std::string(k.name) + " WRITE IMAGE.BIN");
        EXPECT_EQ(r.exit_code(), 0) << k.name << "\n" << r.out;
        EXPECT_EQ(std::string(chip.memory().begin(), chip.memory().end()), image) << k.name;
        r = pc.prog(std::string(k.name) + " READ BACK.BIN");
        EXPECT_EQ(r.exit_code(), 0) << k.name << "\n" << r.out;
        EXPECT_EQ(pc.m.drives().read_file("BACK.BIN"), image) << k.name;
        EXPECT_EQ(violations_of(chip), "") << k.name;
    }
}

// What PGXPROG does to a PIC16F84A beyond the plain sessions: the device
// ID read before any action, the data EEPROM that a chip erase keeps on an
// unprotected chip, and the reports of a failed verify.
TEST(Pic, DeviceIdIsCheckedBeforeAnyCellChanges) {
    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    pc.m.drives().write_file("BLINK.HEX", sample("BLINK.HEX"));
    chip.program()[0] = 0x1234;
    chip.data_memory()[0] = 0x56;
    const std::string before = chip.to_hex();
    struct Case {
        uint16_t id;
        bool present;
        const char* says;
    };
    const Case cases[] = {
        {0x3FFF, false, "There is no 16F84A in the programmer (device ID 3FFFh).\r\n"},
        {0x07A0, true, "There is no 16F84A in the programmer (device ID 07A0h).\r\n"},
        {0x0000, true,
         "The chip reads device ID 0000h: it may be a PIC16F84 (without A),\r\n"
         "which PGXPROG does not program.\r\n"},
    };
    for (const Case& c : cases) {
        chip.device_id = c.id;
        chip.present = c.present;
        for (const char* args : {"16F84A WRITE BLINK.HEX", "16F84A ERASE", "16F84A READ OUT.HEX", "16F84A BLANK"}) {
            size_t commands = chip.commands().size();
            ProgRun r = pc.prog(args);
            EXPECT_EQ(r.exit_code(), 3) << args << "\n" << r.out;
            EXPECT_EQ(r.out, c.says) << args;
            EXPECT_FALSE(pc.m.drives().file_exists("OUT.HEX"));
            for (size_t i = commands; i < chip.commands().size(); i++)
                EXPECT_TRUE(chip.commands()[i] != emu::Pic16f84a::kBeginEraseProgramming &&
                            chip.commands()[i] != emu::Pic16f84a::kBeginProgrammingOnly)
                    << args;
        }
        EXPECT_EQ(chip.to_hex(), before);
    }
    // Any revision of the 16F84A will do.
    chip.present = true;
    chip.device_id = 0x057F;
    ProgRun r = pc.prog("16F84A READ OUT.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(violations_of(chip), "");
}

TEST(Pic, WriteLeavesNoOldDataEepromAndVerifiesEveryCell) {
    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    // Program memory only: the file gives no data EEPROM.
    pc.m.drives().write_file("CODE.HEX", ":02000000FE2FD1\r\n:00000001FF\r\n");
    for (int i = 0; i < 64; i++)
        chip.data_memory()[i] = uint8_t(i);
    size_t commands = chip.commands().size();
    ProgRun r = pc.prog("16F84A WRITE CODE.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(r.out, "Wrote the 16F84A, verified.\r\n");
    EXPECT_EQ(chip.data_memory(), std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(chip.program()[0], 0x2FFE);
    // Every cell was read back: 64 data bytes, 1024 program words and the
    // ID and configuration words (and the device ID).
    std::map<uint8_t, int> count;
    for (size_t i = commands; i < chip.commands().size(); i++)
        count[chip.commands()[i]]++;
    EXPECT_EQ(count[emu::Pic16f84a::kReadData], 64);
    EXPECT_EQ(count[emu::Pic16f84a::kReadProgram], 1024 + 4 + 1 + 1);
    // Data bytes go with Begin Erase/Programming, never Programming Only.
    EXPECT_EQ(violations_of(chip), "");

    // ERASE takes the data EEPROM too.
    chip.data_memory()[5] = 0x00;
    chip.program()[7] = 0x0000;
    r = pc.prog("16F84A ERASE");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(chip.data_memory()[5], 0xFF);
    EXPECT_EQ(chip.program()[7], 0x3FFF);
    EXPECT_EQ(violations_of(chip), "");
}

// A chip that keeps a data byte however it is erased or written: the
// model's cell is forced back after every write cycle.
class StuckDataByte : public emu::Pic16f84a {
public:
    void clock(bool rising, const emu::ProgrammerLines& lines, emu::Picos now) override {
        emu::Pic16f84a::clock(rising, lines, now);
        data_memory()[0x10] = 0x42;
    }
};

TEST(Pic, VerifyReportsCountAndFirstCells) {
    StuckDataByte chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    pc.m.drives().write_file("CODE.HEX", ":02000000FE2FD1\r\n:00000001FF\r\n");
    // An erased cell the file leaves out still fails a WRITE.
    ProgRun r = pc.prog("16F84A WRITE CODE.HEX");
    EXPECT_EQ(r.exit_code(), 4);
    EXPECT_EQ(r.out, "Verify failed at 2110h: read 42h, expected FFh\r\n1 cell differs.\r\n");

    // The configuration word (which may protect the chip) is not written
    // over cells that failed, and the report says so.
    pc.m.drives().write_file("BLINK.HEX", sample("BLINK.HEX"));
    r = pc.prog("16F84A WRITE BLINK.HEX");
    EXPECT_EQ(r.exit_code(), 4);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Verify failed at 2007h: read 3FFFh, expected 3FF1h\r\n");
    EXPECT_NE(r.out.find("\r\n  at 2110h: read 42h, expected "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\n2 cells differ.\r\nThe configuration word was not written, as cells before it "
                         "failed.\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(chip.config(), 0x3FFF);

    // Five cells differ: the first four are named, then the count.
    emu::Pic16f84a want;
    for (int w = 0; w < 8; w++)
        want.program()[w] = uint16_t(0x100 + w);
    want.data_memory()[0x10] = 0x42;
    pc.m.drives().write_file("WANT.HEX", want.to_hex());
    r = pc.prog("16F84A WRITE WANT.HEX");
    ASSERT_EQ(r.exit_code(), 0) << r.out;
    for (int w : {1, 2, 3, 0x3FF})
        chip.program()[w] = 0x0000;
    chip.data_memory()[0x3F] = 0x00;
    r = pc.prog("16F84A VERIFY WANT.HEX");
    EXPECT_EQ(r.exit_code(), 4);
    EXPECT_EQ(r.out, "Verify failed at 0001h: read 0000h, expected 0101h\r\n"
                     "  at 0002h: read 0000h, expected 0102h\r\n"
                     "  at 0003h: read 0000h, expected 0103h\r\n"
                     "  at 03FFh: read 0000h, expected 3FFFh\r\n"
                     "5 cells differ, the first 4 shown.\r\n");

    // A protected chip reads 0: the report says why.
    chip.config() = 0x000B;
    r = pc.prog("16F84A VERIFY WANT.HEX");
    EXPECT_EQ(r.exit_code(), 4);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Verify failed at 0000h: read 0000h, expected 0100h\r\n");
    EXPECT_NE(r.out.find("\r\nThe chip is code-protected: configuration 000Bh.\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(violations_of(chip), "");
}

// The same report for an EEPROM: a write-protected 24C02 keeps its FFh
// bytes; every byte the file wants otherwise is counted.
TEST(Eeproms, VerifyReportsCountAndFirstCells) {
    emu::Eeprom24c chip(emu::Eeprom24c::k24c02);
    chip.write_protect = true;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    std::string image(256, '\xFF');
    image.replace(0x20, 6, "\x01\x02\x03\x04\x05\x06");
    pc.m.drives().write_file("IMAGE.BIN", image);
    ProgRun r = pc.prog("24C02 WRITE IMAGE.BIN");
    EXPECT_EQ(r.exit_code(), 4);
    EXPECT_EQ(r.out, "Verify failed at 0020h: read FFh, expected 01h\r\n"
                     "  at 0021h: read FFh, expected 02h\r\n"
                     "  at 0022h: read FFh, expected 03h\r\n"
                     "  at 0023h: read FFh, expected 04h\r\n"
                     "6 cells differ, the first 4 shown.\r\n");
}

// A driver installed with HIGH turns the programming voltage on at every
// SETPIN on VCC, before any bit: the PIC then enters programming mode at
// once, and PGXPROG's sessions work the same.
TEST(HighOption, PicSessionsWork) {
    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1 HIGH").exit_code, 0);
    pc.m.drives().write_file("BLINK.HEX", sample("BLINK.HEX"));
    ProgRun r = pc.prog("16F84A WRITE BLINK.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    r = pc.prog("16F84A VERIFY BLINK.HEX");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(chip.program()[6], 0x2803);
    EXPECT_EQ(violations_of(chip), "");
}

// Ctrl-C in the middle of a WRITE: DOS notices it at the next progress
// figure, between two words, and the exit routine takes the chip out of
// programming mode before PGXPROG ends with 255. Nothing is cut short: no
// command during a programming cycle, no violation; the next WRITE works.
TEST(CtrlC, LeavesProgrammingModeBetweenWords) {
    emu::Pic16f84a chip;
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    emu::Pic16f84a want;
    for (int w = 0; w < 1024; w++)
        want.program()[w] = uint16_t(w);
    pc.m.drives().write_file("FULL.HEX", want.to_hex());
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
    EXPECT_EQ(chip.program()[1], 0x0001);     // some words were programmed
    EXPECT_EQ(chip.program()[1023], 0x3FFF);  // not all of them
    EXPECT_EQ(violations_of(chip), "");
    ProgRun again = pc.prog("16F84A WRITE FULL.HEX");
    EXPECT_EQ(again.exit_code(), 0) << again.out;
    EXPECT_EQ(chip.to_hex(), want.to_hex());
}

}  // namespace
