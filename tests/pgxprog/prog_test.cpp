// PGXPROG on the emulated PC without a chip model: its command line, the
// driver test, file problems before any device access, and a programmer
// with nothing (or a fault) behind it.
#include <gtest/gtest.h>

#include "prog_pc.h"

using namespace pgxprog_test;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char kUsageHead[] = "PGXPROG reads and programs chips through the PGX21 programmer driver.\r\n";

struct CliCase {
    const char* args;
    int exit_code;
    const char* says;  // a line of the output, "" for the usage text alone
};

// Command lines refused (or answered with the usage text) before the
// driver is looked for.
const CliCase kCliCases[] = {
    {"", 1, ""},
    {"/?", 0, ""},
    {"24C32 READ X.HEX", 1, "Unknown device: 24C32\r\n"},
    {"24C02", 1, "No action for the 24C02\r\n"},
    {"24c02 copy X.HEX", 1, "Unknown action: copy\r\n"},
    {"24C02 READ", 1, "No file for READ\r\n"},
    {"24C02 VERIFY", 1, "No file for VERIFY\r\n"},
    {"24C02 ERASE X.HEX", 1, "Too many arguments for ERASE\r\n"},
    {"24C02 WRITE A.HEX B.HEX", 1, "Too many arguments for WRITE\r\n"},
    {"16F84A WRITE CODE.BIN", 1, "16F84A files are Intel HEX, not CODE.BIN\r\n"},
};

TEST(CommandLine, RefusalsAndUsage) {
    ProgPc pc;
    pc.m.ports().set_logging(true);
    for (const CliCase& c : kCliCases) {
        ProgRun r = pc.prog(c.args);
        EXPECT_EQ(r.exit_code(), c.exit_code) << c.args << "\n" << r.out;
        if (c.says[0]) {
            EXPECT_EQ(r.out.substr(0, strlen(c.says)), c.says) << c.args;
            EXPECT_TRUE(has(r.out, "Type PGXPROG /? for help.\r\n")) << c.args;
        } else {
            EXPECT_EQ(r.out.substr(0, strlen(kUsageHead)), kUsageHead) << c.args;
            EXPECT_TRUE(has(r.out, "24C01, 24C02, 24C04, 24C08, 24C16, 16F84A")) << c.args;
            EXPECT_TRUE(has(r.out, "24C01A, 24C02A, 24C04A")) << c.args;
            EXPECT_TRUE(has(r.out, "255 stopped by Ctrl-C")) << c.args;
            EXPECT_FALSE(has(r.out, "Driver help file")) << c.args;
        }
    }
    // No port was touched, and no vector 52h called (it leads nowhere here).
    for (const emu::PortAccess& a : pc.m.ports().log())
        EXPECT_FALSE(a.port >= 0x3F8 && a.port <= 0x3FF) << std::hex << a.port;
}

TEST(CommandLine, UsageNamesTheHelpFileOfAnInstalledDriver) {
    ProgPc pc;
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    ProgRun r = pc.prog("/?");
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.out.substr(0, strlen(kUsageHead)), kUsageHead);
    EXPECT_TRUE(has(r.out, "\r\nDriver help file: PGX21\r\n")) << r.out;
}

// Vectors that lead nowhere, and one that leads to a bare IRET: none is a
// driver, and only the IRET may be called.
TEST(Driver, NoDriverIsExitCode2) {
    struct Case {
        const char* what;
        uint16_t seg, off;  // 0:0 keeps the vector as the PC came up
        bool keep;
    };
    const Case cases[] = {
        {"as the PC came up", 0, 0, true},
        {"0000:0000", 0, 0, false},
        {"into the vector table", 0x0000, 0x0148, false},
        {"into the BIOS data area", 0x0040, 0x00FE, false},
    };
    for (const Case& c : cases) {
        ProgPc pc;
        if (!c.keep)
            pc.m.mem().set_vector(0x52, c.seg, c.off);
        pc.m.drives().write_file("CHIP.HEX", ":0100000011EE\r\n:00000001FF\r\n");
        for (const char* args : {"24C02 READ X.HEX", "24C02 WRITE CHIP.HEX", "16F84A BLANK"}) {
            ProgRun r = pc.prog(args);
            EXPECT_EQ(r.exit_code(), 2) << c.what << ": " << args;
            EXPECT_EQ(r.out, "No driver: nothing answers on interrupt 52h. Install PGX21 first.\r\n") << c.what;
        }
        EXPECT_FALSE(pc.m.drives().file_exists("X.HEX"));
    }
}

// A bad file ends the run with 5 before the driver is even looked for.
TEST(Files, BadFilesAreExitCode5BeforeTheDevice) {
    struct Case {
        const char* args;
        const char* file;  // written to C:\ as IN.HEX or IN.BIN
        std::string content;
        const char* says;
    };
    const std::string end = ":00000001FF\r\n";
    const Case cases[] = {
        {"24C02 WRITE MISSING.HEX", nullptr, "", "Cannot open MISSING.HEX: file not found\r\n"},
        {"24C02 WRITE IN.HEX", "IN.HEX", ":0100000011EE\r\n:0100010011EC\r\n" + end, "IN.HEX line 2: bad checksum\r\n"},
        {"24C02 VERIFY IN.HEX", "IN.HEX", ":0400000600000000F6\r\n" + end, "IN.HEX line 1: unknown record type\r\n"},
        {"24C02 WRITE IN.HEX", "IN.HEX", ":0100000011EE\r\n:0200FF001122CC\r\n" + end,
         "IN.HEX line 2: data outside the device at 0100h\r\n"},
        {"24C02 WRITE IN.HEX", "IN.HEX", ":0100000011EE\r\n", "IN.HEX: no end-of-file record\r\n"},
        {"16F84A WRITE IN.HEX", "IN.HEX", ":02000400FF7F7C\r\n" + end,
         "IN.HEX line 1: value too large for the cell at 0002h\r\n"},
        {"16F84A VERIFY IN.HEX", "IN.HEX", ":02100000FF3FB0\r\n" + end,
         "IN.HEX line 1: data outside the device at 0800h\r\n"},
        {"24C01 WRITE IN.BIN", "IN.BIN", std::string(129, '\x55'), "IN.BIN: larger than the 24C01 (128 bytes)\r\n"},
        {"24C02 WRITE IN.HEX", "IN.HEX", ":03000F00010203E8\r\n\r\n:0100110004EA\r\n" + end,
         "IN.HEX lines 1 and 3: two values for 0011h\r\n"},
        {"16F84A VERIFY IN.HEX", "IN.HEX", ":02400E00FF3F72\r\n:02400E00F03F81\r\n" + end,
         "IN.HEX lines 1 and 2: two values for 2007h\r\n"},
        {"24C02 WRITE IN.HEX", "IN.HEX", end + ":0100000011EE\r\n",
         "IN.HEX line 2: a record after the end-of-file record\r\n"},
    };
    for (const Case& c : cases) {
        ProgPc pc;
        ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
        if (c.file)
            pc.m.drives().write_file(c.file, c.content);
        pc.m.ports().set_logging(true);
        ProgRun r = pc.prog(c.args);
        EXPECT_EQ(r.exit_code(), 5) << c.args;
        EXPECT_EQ(r.out, c.says) << c.args;
        for (const emu::PortAccess& a : pc.m.ports().log())
            ASSERT_FALSE(a.port >= 0x3F8 && a.port <= 0x3FF) << c.args << ": port " << std::hex << a.port;
    }
}

// A programmer with nothing in its socket: no acknowledge from an EEPROM,
// nothing but ones from a PIC that was just programmed. And a data line
// held low, which the check after the power-up finds.
TEST(Device, NoChipIsExitCode3) {
    emu::FixedTarget socket;
    ProgPc pc(&socket);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    pc.m.drives().write_file("CODE.HEX", ":02000000FE2FD1\r\n:00000001FF\r\n");
    struct Case {
        emu::Wiring wiring;
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {emu::Wiring::kReleases, "24C02 READ X.HEX", "The 24C02 does not answer: is it in the programmer?\r\n"},
        {emu::Wiring::kReleases, "24C16 BLANK", "The 24C16 does not answer: is it in the programmer?\r\n"},
        {emu::Wiring::kReleases, "16F84A WRITE CODE.HEX",
         "There is no 16F84A in the programmer (device ID 3FFFh).\r\n"},
        {emu::Wiring::kStuckLow, "24C02 BLANK", "The 24C02 does not answer: is it in the programmer?\r\n"},
        {emu::Wiring::kStuckLow, "16F84A READ X.HEX", "The 16F84A does not answer: is it in the programmer?\r\n"},
    };
    for (const Case& c : cases) {
        socket.set_wiring(c.wiring);
        ProgRun r = pc.prog(c.args);
        EXPECT_EQ(r.exit_code(), 3) << c.args << "\n" << r.out << r.result.error;
        EXPECT_EQ(r.out, c.says) << c.args;
        EXPECT_FALSE(pc.m.drives().file_exists("X.HEX")) << c.args;
        // The run leaves the programmer as a power-up does: no VPP.
        EXPECT_FALSE(pc.programmer.vpp_at(pc.m.now() + emu::kPicosPerMilli)) << c.args;
    }
    // The driver is still there and whole.
    socket.set_wiring(emu::Wiring::kReleases);
    EXPECT_EQ(pc.pgx21("REMOVE").out, "Driver uninstalled\r\n");
}

}  // namespace
