// PGX21's command line, its refusals and its ends on the emulated PC.
#include <gtest/gtest.h>
#include "cli_cases.h"
#include "pgx_pc.h"
#include "tests/common/asm16.h"
#include "tests/common/emu_fault_hook.h"

using namespace driver_test;

namespace {

using namespace asm16;
using emu::RunResult;

// COM1 holds a UART with nothing behind it for these runs, like DOSBox's
// dummy port: the probe fails there as it does on COM2's empty ports.
TEST(CommandLine, PortlessRunsMatchTheTable) {
    PgxPc pc;
    pc.com1.attach(nullptr);
    for (const CliCase& c : portless_cases()) {
        pc.m.ports().set_logging(true);
        size_t accesses = pc.m.ports().log().size();
        RunResult r = pc.pgx(c.args);
        accesses = pc.m.ports().log().size() - accesses;
        pc.m.ports().set_logging(false);
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.out, c.out) << "PGX21 " << c.args;
        EXPECT_EQ(r.exit_code, c.exit_code) << "PGX21 " << c.args;
        EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before);
        // Only a probe touches ports.
        if (std::string(c.out).find("Programmer not found") == std::string::npos)
            EXPECT_EQ(accesses, 0u) << "PGX21 " << c.args;
        else
            EXPECT_GT(accesses, 0u) << "PGX21 " << c.args;
    }
}

// What the arguments choose, seen in what the resident copy keeps.
TEST(CommandLine, ArgumentsChoosePortAndOptions) {
    struct Case {
        const char* args;
        const char* out;
        uint8_t com;
        uint16_t port_base;
        uint16_t high;
    };
    const Case cases[] = {
        {"COM1", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 0},
        {"com1", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 0},
        {"cOm", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 0},
        {"c", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 0},
        {"COM2 COM1", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 0},
        {"high COM1", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 1},
        {"COM1 H H OM1 COM5", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 1},
        {"COM1\tHIGH", "QUORIX Driver Installed on COM1\r\n", 1, 0x3F8, 1},
    };
    for (const Case& c : cases) {
        PgxPc pc;
        RunResult r = pc.install(c.args);
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.exit_type, 3) << c.args;
        EXPECT_EQ(pc.byte("ComNumber"), c.com) << c.args;
        EXPECT_EQ(pc.word("PortBase"), c.port_base) << c.args;
        EXPECT_EQ(pc.word("HighFlag"), c.high) << c.args;
        EXPECT_EQ(pc.word("PortOffset"), 0) << c.args;
    }
}

TEST(CommandLine, BypassMovesTheProbeToTheUpperAlias) {
    PgxPc pc;
    pc.m.ports().set_logging(true);
    RunResult r = pc.pgx("COM1 BYPASS");
    EXPECT_EQ(r.out, "Programmer not found at COM1\r\n");
    EXPECT_EQ(r.exit_code, 1);
    bool upper = false;
    for (const auto& a : pc.m.ports().log()) {
        EXPECT_FALSE(a.port >= 0x3F8 && a.port <= 0x3FF) << std::hex << a.port;
        upper = upper || (a.port >= 0x83F8 && a.port <= 0x83FF);
    }
    EXPECT_TRUE(upper);

    // A port the BIOS lacks stays absent with BYPASS: 0 + 8000h is the
    // offset itself.
    r = pc.pgx("BYPASS COM4");
    EXPECT_EQ(r.out, "COM4 does not exist, Driver not loaded!\r\n");
    EXPECT_EQ(r.exit_code, 1);
}

// REMOVE acts where it stands: what came before it has no effect, what
// follows is never read.
TEST(CommandLine, RemoveAnywhere) {
    for (const char* args : {"REMOVE COM1", "COM1 REMOVE", "HIGH re BYPASS", "COM2 R"}) {
        PgxPc pc;
        ASSERT_EQ(pc.install().out, "QUORIX Driver Installed on COM1\r\n");
        RunResult r = pc.pgx(args);
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.out, "Driver uninstalled\r\n") << args;
        EXPECT_EQ(r.exit_code, 0) << args;
        EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before) << args;
    }
}

TEST(CommandLine, ProbeFailureWithTheProgrammerMiswired) {
    PgxPc pc;
    emu::FixedTarget stuck(emu::Wiring::kStuckLow);
    pc.programmer.set_target(&stuck);
    RunResult r = pc.pgx("COM1");
    EXPECT_EQ(r.out, "Programmer not found at COM1\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before);
    EXPECT_EQ(pc.last_child_psp(), 0);
}

// Interrupt-52h vectors that lead to no routine are not called: an
// installation goes on as if no driver answered, a removal is refused.
TEST(ServiceVector, LeadingNowhereIsNotCalled) {
    struct Case {
        uint16_t seg, off;
    };
    // 0000:0000, elsewhere in the vector table, video memory, and the
    // BIOS's extended data area above a top of memory of 639 KiB.
    const Case nowhere[] = {{0x0000, 0x0000}, {0x0000, 0x0200}, {0x003F, 0x000F}, {0xA000, 0x0000},
                            {0xB800, 0x0010}, {0x9FC0, 0x0000}, {0x9F00, 0x0C00}};
    for (const Case& v : nowhere) {
        PgxPc pc;
        pc.m.ww(0x0040, 0x0013, 639);
        pc.m.wb(v.seg, v.off, 0xF4);  // HLT: a call would stop the PC
        pc.m.mem().set_vector(0x52, v.seg, v.off);
        RunResult r = pc.pgx("REMOVE");
        ASSERT_TRUE(r.exited()) << std::hex << v.seg << ':' << v.off << ' ' << r.error << emu::to_string(r.reason);
        EXPECT_EQ(r.out, "Error uninstalling Driver\r\n");
        EXPECT_EQ(r.exit_code, 1);
        r = pc.install("COM1");
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
        EXPECT_EQ(pc.word("OldServiceVector"), v.off);
        // The removal gives the same vector back.
        r = pc.pgx("REMOVE");
        EXPECT_EQ(r.out, "Driver uninstalled\r\n");
        EXPECT_EQ(pc.m.mem().vector(0x52), (uint32_t)v.seg << 16 | v.off);
    }
}

// Which runs call interrupt 52h, and with what: a routine in client memory
// that notes AX of every call and returns it untouched, as no driver. The
// syntax text calls nothing; an installation asks function 7 once, before
// anything else; a removal sends function 99 alone, with no presence query
// before it, whatever precedes REMOVE on the command line.
TEST(ServiceVector, CalledOnlyWhereTheRunNeedsIt) {
    struct Case {
        const char* args;
        std::vector<uint16_t> calls;
        const char* out;
    };
    const Case cases[] = {
        {"", {}, "Syntax:\r\n  PGX21 COMn   - Install on COMn\r\n  PGX21 REMOVE - Remove PGX21\r\n"},
        {"BYPASS HIGH", {}, nullptr},
        {"COM5 OM1", {}, nullptr},
        {"COM3", {0x0007}, "COM3 does not exist, Driver not loaded!\r\n"},
        {"REMOVE", {0x0063}, "Error uninstalling Driver\r\n"},
        {"COM1 HIGH REMOVE", {0x0063}, "Error uninstalling Driver\r\n"},
    };
    Asm hook(0x00A0);
    hook.push(BX).cs().load(BX, "count").cs().store_bx("log", AX);
    hook.inc(BX).inc(BX).cs().store("count", BX).pop(BX).iret();
    hook.label("count").dw(0).label("log");
    for (const Case& c : cases) {
        PgxPc pc;
        pc.com1.attach(nullptr);
        const uint16_t seg = pc.m.client().seg();
        pc.m.write(seg, 0x00A0, hook.image());
        pc.m.mem().set_vector(0x52, seg, 0x00A0);
        RunResult r = pc.pgx(c.args);
        ASSERT_TRUE(r.exited()) << r.error;
        if (c.out)
            EXPECT_EQ(r.out, c.out) << "PGX21 " << c.args;
        std::vector<uint16_t> calls;
        for (uint16_t i = 0; i < pc.m.rw(seg, hook.addr("count")); i += 2)
            calls.push_back(pc.m.rw(seg, (uint16_t)(hook.addr("log") + i)));
        EXPECT_EQ(calls, c.calls) << "PGX21 " << c.args;
    }
}

// A vector that leads to a bare IRET is called, and what comes back is
// not a driver's answer.
TEST(ServiceVector, BareInterruptReturn) {
    PgxPc pc;
    pc.m.write(pc.m.client().seg(), 0x00C0, Asm(0x00C0).iret().image());
    pc.m.mem().set_vector(0x52, pc.m.client().seg(), 0x00C0);
    RunResult r = pc.pgx("REMOVE");
    EXPECT_EQ(r.out, "Error uninstalling Driver\r\n");
    EXPECT_EQ(r.exit_code, 1);
    r = pc.install("COM1");
    EXPECT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
    EXPECT_EQ(r.exit_type, 3);
}

// The int 21h fault hook at the start of the client block, the part that
// client calls leave alone (above 100h is the client's stack).
faulthook::EmuHook fault_hook(PgxPc& pc) { return faulthook::EmuHook(pc.m, pc.m.client().seg()); }

TEST(CtrlC, EndsTheTransientCopyWith255) {
    PgxPc pc;
    faulthook::EmuHook faults = fault_hook(pc);
    faults.arm(faulthook::kCtrlC, 0x40, 0, faulthook::kEvery);  // at the first message line
    RunResult r = pc.pgx("COM1");
    faults.remove();
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before);
    EXPECT_EQ(pc.last_child_psp(), 0);
}

// Between hooking interrupt 52h and staying resident a Ctrl-C would leave
// the vector leading into freed memory; it is ignored there.
TEST(CtrlC, IgnoredOnceInterrupt52hIsHooked) {
    PgxPc pc;
    const uint32_t v23 = pc.m.mem().vector(0x23);
    faulthook::EmuHook faults = fault_hook(pc);
    faults.arm(faulthook::kCtrlC, 0x31, 0, faulthook::kEvery);
    RunResult r = pc.install("COM1");
    faults.remove();
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_type, 3);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(pc.m.mem().vector(0x52), pc.far("ServiceHandler"));
    EXPECT_NE(pc.last_child_psp(), 0);
    EXPECT_EQ(pc.m.mem().vector(0x23), v23);
    EXPECT_EQ(pc.service(7, "").regs.ax(), 0xE298);
}

TEST(OutputFailure, CriticalErrorOnTheDevice) {
    PgxPc pc;
    pc.m.dos().faults().critical_writes = 1;
    pc.m.dos().faults().critical_handle = 1;
    pc.m.dos().faults().critical_code = 0x02;
    RunResult r = pc.pgx("");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 152);
    EXPECT_EQ(r.out, "Output error 152\r\n");  // the report itself got through
}

TEST(OutputFailure, InstalledLineFailsSoNothingIsInstalled) {
    PgxPc pc;
    pc.m.dos().faults().critical_writes = 1;
    pc.m.dos().faults().critical_handle = 1;
    pc.m.dos().faults().critical_code = 0x09;  // printer out of paper
    RunResult r = pc.install("COM1");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 159);
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before);
    EXPECT_EQ(pc.last_child_psp(), 0);
}

// DOS's own error number is the exit code and is named in the report: a
// failed set-up of standard output stops before anything else, a failed
// line before the next step.
TEST(OutputFailure, DosErrorNumber) {
    struct Case {
        uint16_t ax;
        bool whole_ax;
        uint16_t error;
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {0x4400, true, 6, "COM1", "Output error 6\r\n"},
        {0x4000, false, 5, "", ""},
        {0x4000, false, 29, "COM1", ""},
    };
    for (const Case& c : cases) {
        PgxPc pc;
        faulthook::EmuHook faults = fault_hook(pc);
        faults.arm(faulthook::kFail, (uint8_t)(c.ax >> 8), c.error,
                   c.whole_ax ? faulthook::kEvery | faulthook::kMatchAl : faulthook::kEvery, (uint8_t)c.ax);
        RunResult r = pc.pgx(c.args);
        faults.remove();
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.exit_code, c.error);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before);
        EXPECT_EQ(pc.last_child_psp(), 0);
    }
}

TEST(OutputFailure, FullDiskIsAShortWrite) {
    PgxPc pc;
    pc.m.dos().redirect_stdout("C:\\OUT.TXT");
    pc.m.dos().faults().disk_space = 10;
    RunResult r = pc.pgx("");
    pc.m.dos().stdout_to_console();
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 101);
    // "Syntax:" CR LF went in whole; the next line only in part, and the
    // report found no room at all.
    EXPECT_EQ(pc.m.drives().read_file("C:\\OUT.TXT"), "Syntax:\r\n ");
}

TEST(Redirection, LinesReachTheFileOneByOne) {
    PgxPc pc;
    pc.m.dos().redirect_stdout("C:\\OUT.TXT");
    RunResult r = pc.install("COM1");
    pc.m.dos().stdout_to_console();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pc.m.drives().read_file("C:\\OUT.TXT"), "QUORIX Driver Installed on COM1\r\n");

    // The removal line is written while the resident copy is DOS's current
    // process: it goes to the output that copy inherited, the file.
    r = pc.pgx("REMOVE");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pc.m.drives().read_file("C:\\OUT.TXT"), "QUORIX Driver Installed on COM1\r\nDriver uninstalled\r\n");
}

}  // namespace
