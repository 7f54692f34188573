// Running programs: loading, the console, exit codes, virtual time.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/common/asm16.h"
#include "emu/machine/machine.h"

using namespace asm16;
using emu::Machine;
using emu::StopReason;

TEST(Basics, HelloWorldThroughFunction09) {
    Machine m;
    Asm a;
    a.mov_label(DX, "msg");
    dos(a, 0x09);
    exit(a, 7);
    a.label("msg").str("Hello\r\n$");
    m.drives().write_file("HELLO.COM", a.bytes());
    auto r = m.run("HELLO.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(r.out, "Hello\r\n");
    EXPECT_EQ(m.video().screen_line(0).substr(0, 6), "Hello ");
    EXPECT_EQ(m.video().cursor_row(), 1);
    EXPECT_EQ(m.video().cursor_col(), 0);
}

TEST(Basics, FaultsEndTheProgramAndTheNextRunStillLoads) {
    Machine m;
    m.drives().write_file("UD.COM", std::string("\x0F\x0B", 2));           // ud2
    m.drives().write_file("DIV.COM", std::string("\x31\xC9\xF7\xF1", 4));  // xor cx,cx ; div cx
    m.drives().write_file("OK.COM", std::string("\xB8\x07\x4C\xCD\x21", 5));
    auto r = m.run("UD.COM");
    EXPECT_EQ(r.reason, StopReason::Error);
    EXPECT_NE(r.error.find("0100"), std::string::npos) << r.error;
    EXPECT_EQ(m.dos().current_psp(), m.dos().root_psp());
    r = m.run("DIV.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.out, "\r\nDivide overflow\r\n");
    r = m.run("OK.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_TRUE(m.dos().mcb_chain_ok());
}

TEST(Basics, MissingProgramIsAnError) {
    Machine m;
    auto r = m.run("NOPE.EXE");
    EXPECT_EQ(r.reason, StopReason::Error);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(m.running());
}

namespace {

long resident_kib() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    if (f)
        std::fclose(f);
    return resident * 4;
}

}  // namespace

// The command interpreter makes its DOS calls from the host through one ROM
// stub. Each call must not drop the stub's translated code: Unicorn then
// translates it anew into fresh room of its code buffer, some 500 bytes a
// call, and a session of batch loops grew to a gigabyte.
TEST(Basics, HostCallsDoNotGrowTheProcess) {
    Machine m;
    emu::Regs r;
    r.eax = 0x1900;
    m.client().call_interrupt(0x21, r);
    long before = resident_kib();
    for (int i = 0; i < 30000; i++)
        ASSERT_TRUE(m.client().call_interrupt(0x21, r).ok());
    EXPECT_LT(resident_kib() - before, 4096) << "KiB grown over 30,000 calls";
}
