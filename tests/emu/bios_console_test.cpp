// BIOS video and keyboard services, DOS console output and Ctrl-C.
#include <gtest/gtest.h>

#include "tests/common/asm16.h"
#include "emu/machine/machine.h"

using namespace asm16;
using emu::Machine;
using emu::Regs;
using emu::StopReason;

namespace {
emu::CallResult video(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs in;
    in.eax = ax;
    in.ebx = bx;
    in.ecx = cx;
    in.edx = dx;
    auto r = m.client().call_interrupt(0x10, in);
    EXPECT_TRUE(r.ok());
    return r;
}
uint16_t cell(Machine& m, int row, int col) { return m.rw(0xB800, uint16_t((row * 80 + col) * 2)); }
}  // namespace

TEST(Video, PowerOnStateInTheBiosDataArea) {
    Machine m;
    EXPECT_EQ(m.rb(0x40, 0x49), 3);
    EXPECT_EQ(m.rw(0x40, 0x4A), 80);
    EXPECT_EQ(m.rw(0x40, 0x4C), 4000);
    EXPECT_EQ(m.rb(0x40, 0x84), 24);
    EXPECT_EQ(m.rw(0x40, 0x63), 0x3D4);
    EXPECT_EQ(m.rw(0x40, 0x60), 0x0607);
    EXPECT_EQ(m.rw(0x40, 0x13), 640);
    EXPECT_EQ(m.rw(0x40, 0x00), 0x3F8);
    EXPECT_EQ(m.rw(0x40, 0x02), 0x2F8);
    EXPECT_EQ(m.rw(0x40, 0x04), 0);
    EXPECT_EQ(cell(m, 12, 40), 0x0720);
    auto r = video(m, 0x0F00);
    EXPECT_EQ(r.regs.ax(), 0x5003);
    EXPECT_EQ(r.regs.bh(), 0);
}

TEST(Video, CursorShapeAndPosition) {
    Machine m;
    video(m, 0x0100, 0, 0x2000);
    EXPECT_EQ(m.video().cursor_shape(), 0x2000);
    video(m, 0x0200, 0, 0, 0x1805);  // row 24, column 5
    auto r = video(m, 0x0300);
    EXPECT_EQ(r.regs.dx(), 0x1805);
    EXPECT_EQ(r.regs.cx(), 0x2000);
    EXPECT_EQ(m.rb(0x40, 0x50), 5);
    EXPECT_EQ(m.rb(0x40, 0x51), 24);
}

TEST(Video, WriteCharAttrAndReadBack) {
    Machine m;
    video(m, 0x0200, 0, 0, 0x0203);
    video(m, 0x0941, 0x001E, 3);  // 'A' yellow on blue, 3 times, cursor stays
    EXPECT_EQ(cell(m, 2, 3), 0x1E41);
    EXPECT_EQ(cell(m, 2, 5), 0x1E41);
    EXPECT_EQ(cell(m, 2, 6), 0x0720);
    EXPECT_EQ(m.video().cursor_col(), 3);
    video(m, 0x0A42, 0, 1);  // 'B', attribute kept
    EXPECT_EQ(cell(m, 2, 3), 0x1E42);
    auto r = video(m, 0x0800);
    EXPECT_EQ(r.regs.ax(), 0x1E42);
}

TEST(Video, ScrollWindowUpDownAndClear) {
    Machine m;
    for (int r = 0; r < 25; r++)
        m.ww(0xB800, uint16_t(r * 160), uint16_t(0x0700 | ('a' + r)));
    video(m, 0x0601, 0x4F00, 0x0000, 0x184F);  // whole screen up one, new line 4Fh
    EXPECT_EQ(cell(m, 0, 0), 0x0762);
    EXPECT_EQ(cell(m, 23, 0), 0x0779);
    EXPECT_EQ(cell(m, 24, 0), 0x4F20);
    video(m, 0x0702, 0x1700, 0x0000, 0x0300);  // rows 0-3, column 0 only, down two
    EXPECT_EQ(cell(m, 0, 0), 0x1720);
    EXPECT_EQ(cell(m, 1, 0), 0x1720);
    EXPECT_EQ(cell(m, 2, 0), 0x0762);
    EXPECT_EQ(cell(m, 3, 0), 0x0763);
    EXPECT_EQ(cell(m, 4, 0), 0x0766) << "outside the window";
    EXPECT_EQ(cell(m, 2, 1), 0x0720) << "column 1 untouched";
    video(m, 0x0600, 0x7000, 0x0A0A, 0x0B0B);  // AL=0 clears the window
    EXPECT_EQ(cell(m, 10, 10), 0x7020);
    EXPECT_EQ(cell(m, 11, 11), 0x7020);
    EXPECT_EQ(cell(m, 12, 11), 0x0720);
}

TEST(Video, TeletypeWrapsAndScrollsWithTheCursorCellsAttribute) {
    Machine m;
    video(m, 0x0200, 0, 0, 0x184E);  // row 24, column 78
    m.ww(0xB800, uint16_t((24 * 80 + 78) * 2), 0x1E20);
    m.ww(0xB800, uint16_t((24 * 80 + 79) * 2), 0x1E20);
    m.ww(0xB800, 0, 0x0758);  // 'X' on the top row goes away
    video(m, 0x0E41);
    video(m, 0x0E42);  // fills column 79: wraps and scrolls
    EXPECT_EQ(m.video().cursor_row(), 24);
    EXPECT_EQ(m.video().cursor_col(), 0);
    EXPECT_EQ(cell(m, 23, 78), 0x1E41);
    EXPECT_EQ(cell(m, 23, 79), 0x1E42);
    EXPECT_EQ(cell(m, 0, 0), 0x0720);
    video(m, 0x0E0D);
    video(m, 0x0E08);  // backspace at column 0 stays
    EXPECT_EQ(m.video().cursor_col(), 0);
    video(m, 0x0E07);  // bell prints nothing
    EXPECT_EQ(cell(m, 24, 0) & 0xFF, 0x20);
}

TEST(Video, TallTextModeDoesNotScrollAtRow25AndGraphicsModeIsReported) {
    Machine m;
    m.video().set_rows(50);
    video(m, 0x0200, 0, 0, 0x1800);
    video(m, 0x0E0A);
    EXPECT_EQ(m.video().cursor_row(), 25);
    m.video().set_mode(0x13);
    EXPECT_EQ(video(m, 0x0F00).regs.al(), 0x13);
    video(m, 0x0003);
    EXPECT_EQ(video(m, 0x0F00).regs.ax(), 0x5003);
    EXPECT_EQ(m.rb(0x40, 0x84), 24);
}

TEST(Keyboard, ExtendedKeysPeekAndReadAndWaitStatus) {
    Machine m;
    Asm a;
    a.mov(AH, 0x01).intr(0x16);  // peek: ZF set when empty
    a.db({0x9C}).pop(AX).store("peek_flags", AX);
    a.mov(AH, 0x00).intr(0x16).store("k1", AX);
    a.mov(AH, 0x10).intr(0x16).store("k2", AX);
    a.mov(AH, 0x00).intr(0x16).store("k3", AX);
    exit(a, 0);
    a.label("peek_flags").dw(0).label("k1").dw(0).label("k2").dw(0).label("k3").dw(0);
    m.drives().write_file("K.COM", a.bytes());
    auto r = m.run("K.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
    uint16_t psp = m.dos().current_psp();
    EXPECT_EQ(m.rw(psp, a.addr("peek_flags")) & 0x40, 0x40);
    m.keyboard().push_extended(0x49);  // PgUp
    m.keyboard().push_key(0x1B, 0x01);
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::KeyWait) << "third read waits again";
    m.on_key_wait([](Machine& mm) {
        mm.keyboard().push_extended(0x53);  // Del
        return true;
    });
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::Exited);
    EXPECT_EQ(m.rw(psp, a.addr("k1")), 0x4900);
    EXPECT_EQ(m.rw(psp, a.addr("k2")), 0x011B);
    EXPECT_EQ(m.rw(psp, a.addr("k3")), 0x5300);
}

// A key-wait hook that presses PrtSc and says stop is not asked again (were
// it asked each time, a hook that presses the key every time would never
// let the run stop): the run stops, and the keyboard interrupt (int 05h
// here) is taken when the run resumes, before the read waits again.
TEST(Keyboard, AHookThatSaysStopIsNotAskedAgain) {
    struct Case {
        const char* name;
        bool poll_first;  // int 16h AH=01h until a key is there
        uint8_t intr, ah;
    };
    const Case cases[] = {
        {"int 16h read", false, 0x16, 0x00},
        {"int 16h status polled", true, 0x16, 0x00},
        {"DOS read", false, 0x21, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        uint16_t cs = m.client().seg();
        Asm h(0x00);
        h.db({0x2E, 0xFF, 0x06}).dw(0x60).iret();  // inc word [cs:60h]
        std::string handler = h.bytes();
        m.write(cs, 0, std::vector<uint8_t>(handler.begin(), handler.end()));
        m.ww(cs, 0x60, 0);
        m.mem().set_vector(0x05, cs, 0);
        Asm a;
        if (c.poll_first)
            a.label("poll").mov(AH, 0x01).intr(0x16).jz("poll");
        a.mov(AH, c.ah).intr(c.intr).store("key", AX);
        exit(a, 0);
        a.label("key").dw(0);
        m.drives().write_file("K.COM", a.bytes());
        int calls = 0;
        m.on_key_wait([&](Machine& mm) {
            if (calls++ == 0)
                mm.keyboard().press_print_screen();
            return false;
        });
        auto r = m.run("K.COM");
        ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(m.rw(cs, 0x60), 0) << "int 05h before the stop";
        uint16_t psp = m.dos().current_psp();
        m.on_key_wait([&](Machine& mm) {
            calls++;
            mm.keyboard().type("x");
            return true;
        });
        r = m.resume();
        ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
        EXPECT_EQ(m.rw(cs, 0x60), 1);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(m.rb(psp, a.addr("key")), 'x');
    }
}

TEST(Keyboard, DosReadGivesZeroThenScanCode) {
    Machine m;
    Asm a;
    a.mov(AH, 0x08).intr(0x21).store("b1", AX);
    a.mov(AH, 0x07).intr(0x21).store("b2", AX);
    a.mov(AH, 0x08).intr(0x21).store("b3", AX);
    a.mov(AH, 0x00).intr(0x16);
    exit(a, 0);
    a.label("b1").dw(0).label("b2").dw(0).label("b3").dw(0);
    m.drives().write_file("D.COM", a.bytes());
    m.keyboard().push_extended(0x51);
    m.keyboard().type("q");
    auto r = m.run("D.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
    uint16_t psp = m.dos().current_psp();
    EXPECT_EQ(m.rb(psp, a.addr("b1")), 0x00);
    EXPECT_EQ(m.rb(psp, a.addr("b2")), 0x51);
    EXPECT_EQ(m.rb(psp, a.addr("b3")), 'q');
    EXPECT_EQ(r.out, "") << "no echo";
}

namespace {
// Prints "X" through function 02h with a Ctrl-C waiting in the queue; its
// int 23h handler is `handler` (empty: DOS's default).
emu::RunResult ctrl_c_run(Machine& m, std::function<void(Asm&)> handler) {
    Asm a;
    if (handler)
        a.mov_label(DX, "h").mov(AX, 0x2523).intr(0x21);
    a.mov(DL, 'X').mov(AH, 0x02).intr(0x21);
    exit(a, 4);
    a.label("h");
    if (handler)
        handler(a);
    m.drives().write_file("CC.COM", a.bytes());
    m.keyboard().press_ctrl_c();
    return m.run("CC.COM");
}
}  // namespace

TEST(CtrlC, DosWritesCaretCAndFollowsTheInt23Contract) {
    {
        Machine m;
        auto r = ctrl_c_run(m, nullptr);
        ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
        EXPECT_EQ(r.out, "^C\r\n");
        EXPECT_EQ(r.exit_type, 1);
    }
    {  // IRET: the call is done after all
        Machine m;
        auto r = ctrl_c_run(m, [](Asm& a) { a.iret(); });
        EXPECT_EQ(r.out, "^C\r\nX");
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.exit_type, 0);
    }
    {  // RETF with CF set: ends the program
        Machine m;
        auto r = ctrl_c_run(m, [](Asm& a) { a.stc().retf(); });
        EXPECT_EQ(r.out, "^C\r\n");
        EXPECT_EQ(r.exit_type, 1);
    }
    {  // RETF with CF clear: goes on
        Machine m;
        auto r = ctrl_c_run(m, [](Asm& a) { a.clc().retf(); });
        EXPECT_EQ(r.out, "^C\r\nX");
        EXPECT_EQ(r.exit_type, 0);
    }
    {  // the handler ends the program itself
        Machine m;
        auto r = ctrl_c_run(m, [](Asm& a) { exit(a, 255); });
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.exit_type, 0);
    }
}

TEST(CtrlC, CtrlBreakDuringAKeyReadThroughDos) {
    Machine m;
    Asm a;
    a.mov(AH, 0x08).intr(0x21);
    exit(a, 0);
    m.drives().write_file("B.COM", a.bytes());
    auto r = m.run("B.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait);
    m.keyboard().press_ctrl_break();
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::Exited) << to_string(r.reason);
    EXPECT_EQ(r.out, "^C\r\n");
    EXPECT_EQ(r.exit_type, 1);
    EXPECT_EQ(m.keyboard().keys_pending(), 0u) << "the 0000h of the break was taken";
}

TEST(Console, HandleWritesEchoThroughTeletype) {
    Machine m;
    Asm a;
    a.mov(BX, 1).mov(CX, 6).mov_label(DX, "msg").mov(AH, 0x40).intr(0x21);
    exit(a, 0);
    a.label("msg").str("a\tb\r\nc");
    m.drives().write_file("T.COM", a.bytes());
    auto r = m.run("T.COM");
    EXPECT_EQ(r.out, "a\tb\r\nc");
    EXPECT_EQ(m.video().screen_line(0).substr(0, 10), "a       b ");
    EXPECT_EQ(m.video().screen_line(1)[0], 'c');
    EXPECT_EQ(m.video().cursor_row(), 1);
    EXPECT_EQ(m.video().cursor_col(), 1);
}

TEST(Console, HandleReadFromConIsALineWithEcho) {
    Machine m;
    Asm a;
    a.mov(BX, 0).mov(CX, 3).mov_label(DX, "buf").mov(AH, 0x3F).intr(0x21).store("n1", AX);
    a.mov(BX, 0).mov(CX, 20).mov_label(DX, "buf2").mov(AH, 0x3F).intr(0x21).store("n2", AX);
    a.mov(AH, 0).intr(0x16);
    exit(a, 0);
    a.label("n1").dw(0).label("n2").dw(0).label("buf").str("....").label("buf2").str("..........");
    m.drives().write_file("RD.COM", a.bytes());
    m.keyboard().type("abx\bcd\r");
    auto r = m.run("RD.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
    uint16_t psp = m.dos().current_psp();
    EXPECT_EQ(m.rw(psp, a.addr("n1")), 3);
    EXPECT_EQ(m.rw(psp, a.addr("n2")), 3);
    auto b1 = m.read(psp, a.addr("buf"), 3), b2 = m.read(psp, a.addr("buf2"), 3);
    EXPECT_EQ(std::string(b1.begin(), b1.end()) + std::string(b2.begin(), b2.end()), "abcd\r\n");
    EXPECT_EQ(r.out, "abx\b \bcd\r\n");
}

TEST(ClientCall, ASuspendedProgramKeepsItsRegisters) {
    Machine m;
    Asm a;
    a.mov(SI, 0x5151).mov(AH, 0).intr(0x16);
    a.mov_rr(AX, SI).store("si", AX);
    a.mov(AH, 0).intr(0x16);
    exit(a, 0);
    a.label("si").dw(0);
    m.drives().write_file("S.COM", a.bytes());
    auto r = m.run("S.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait);
    Regs in;
    in.esi = 0x1234;
    in.eax = 0x3000;
    ASSERT_TRUE(m.client().call_interrupt(0x21, in).ok());
    m.keyboard().push_key('a', 0x1E);
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::KeyWait);
    EXPECT_EQ(m.rw(m.dos().current_psp(), a.addr("si")), 0x5151);
}

TEST(Keyboard, AProgramThatOnlyPollsStopsAsWaitingForAKey) {
    Machine m;
    Asm a;
    a.label("poll").mov(AH, 0x01).intr(0x16).jz("poll");
    a.mov(AH, 0x00).intr(0x16);
    exit(a, 0);
    m.drives().write_file("P.COM", a.bytes());
    auto r = m.run("P.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << "after a run of empty polls";
    m.keyboard().push_key(0x1B, 0x01);
    r = m.resume();
    EXPECT_EQ(r.reason, StopReason::Exited);
}
