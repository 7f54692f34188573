// Running programs: loading, the console, exit codes, virtual time.
#include <gtest/gtest.h>

#include "asm16.h"
#include "machine.h"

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
    m.write_file("HELLO.COM", a.bytes());
    auto r = m.run("HELLO.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(r.out, "Hello\r\n");
    EXPECT_EQ(m.screen_line(0).substr(0, 6), "Hello ");
    EXPECT_EQ(m.cursor_row(), 1);
    EXPECT_EQ(m.cursor_col(), 0);
}
