// The DOS key functions (01h, 06h, 07h, 08h, 0Ah, 0Bh, 0Ch) with the
// standard input redirected to a file: they read the file through handle 0.
#include <gtest/gtest.h>

#include "tests/common/asm16.h"
#include "emu/machine/machine.h"

using namespace asm16;
using emu::Machine;
using emu::StopReason;

namespace {

// Opens IN.TXT onto handle 0 (3Dh, then 46h), as COMMAND does for < IN.TXT.
void stdin_from_file(Asm& a) {
    a.mov_label(DX, "name").mov(AX, 0x3D00).intr(0x21);
    a.mov_rr(BX, AX).mov(CX, 0).mov(AH, 0x46).intr(0x21);
}

// int 21h AH=fn (DL=dl), then AX and the flags kept at labels rN and fN.
void call_and_keep(Asm& a, int n, uint8_t fn, uint8_t dl = 0) {
    a.mov(DL, dl).mov(AH, fn).intr(0x21);
    a.store("r" + std::to_string(n), AX).pushf().pop(BX).store("f" + std::to_string(n), BX);
}

void results(Asm& a, int count) {
    a.label("name").str("IN.TXT").db({0});
    for (int i = 0; i < count; i++)
        a.label("r" + std::to_string(i)).dw(0).label("f" + std::to_string(i)).dw(0);
}

constexpr uint16_t kZF = 0x40;

}  // namespace

// Each function takes the file's next byte; a file's 03h is raw data for
// 07h; 0Ah drops the LF left from the line before and answers an inner LF
// on the screen; at the end 06h and 0Bh say "none", 08h and 0Ah give ^Z.
TEST(RedirectedStdin, KeyFunctionsReadTheFileThroughHandle0) {
    Machine m;
    Asm a;
    stdin_from_file(a);
    const struct {
        uint8_t fn, dl;
    } calls[] = {{0x0B, 0},    {0x08, 0},    {0x01, 0}, {0x07, 0}, {0x06, 0xFF},
                 {0x0C, 0x08}, {0x06, 0xFF}, {0x0B, 0}, {0x08, 0}, {0x07, 0}};
    int n = 0;
    for (auto c : calls) {
        if (n == 6) {  // the line "def" in the middle of the list
            a.mov_label(DX, "buf").mov(AH, 0x0A).intr(0x21);
        }
        if (c.fn == 0x0C)
            a.mov(AL, c.dl);
        call_and_keep(a, n++, c.fn, c.dl);
    }
    a.mov_label(DX, "eof").mov(AH, 0x0A).intr(0x21);
    a.mov(AH, 0).intr(0x16);  // waits here while the results are read
    exit(a, 0x42);
    results(a, n);
    a.label("buf").db({10, 0}).str(std::string(11, '-'));
    a.label("eof").db({10, 0}).str(std::string(11, '-'));
    m.drives().write_file("IN.TXT", std::string("ab\x03"
                                                "cx\nd\nef\r"));
    m.drives().write_file("K.COM", a.bytes());
    auto r = m.run("K.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
    uint16_t psp = m.dos().current_psp();
    auto al = [&](int i) { return m.rw(psp, a.addr("r" + std::to_string(i))) & 0xFF; };
    auto zf = [&](int i) { return (m.rw(psp, a.addr("f" + std::to_string(i))) & kZF) != 0; };
    EXPECT_EQ(al(0), 0xFF) << "0Bh: a byte is waiting";
    EXPECT_EQ(al(1), 'a');
    EXPECT_EQ(al(2), 'b');
    EXPECT_EQ(al(3), 0x03) << "07h does not check Ctrl-C";
    EXPECT_EQ(al(4), 'c');
    EXPECT_FALSE(zf(4));
    EXPECT_EQ(al(5), 'x') << "0Ch with 08h: the file keeps its place";
    EXPECT_EQ(m.read(psp, a.addr("buf"), 6), (std::vector<uint8_t>{10, 3, 'd', 'e', 'f', '\r'}));
    EXPECT_EQ(al(6), 0);
    EXPECT_TRUE(zf(6)) << "06h at the end: no character";
    EXPECT_EQ(al(7), 0x00) << "0Bh at the end";
    EXPECT_EQ(al(8), 0x1A) << "08h at the end: ^Z";
    EXPECT_EQ(al(9), 0x1A) << "07h at the end: ^Z";
    EXPECT_EQ(m.read(psp, a.addr("eof"), 4), (std::vector<uint8_t>{10, 1, 0x1A, '\r'}));
    EXPECT_EQ(r.out, std::string("b") + "d\r\nef\r" + "\x1A\r") << "01h and 0Ah echo on the screen";
}

// A 03h byte read by 01h or 08h (or seen by 0Bh) is a Ctrl-C: ^C, int 23h,
// and the program ends; 07h and 06h hand it over (above).
TEST(RedirectedStdin, ACtrlCInTheFileBreaksIn) {
    for (uint8_t fn : {0x01, 0x08, 0x0A, 0x0B}) {
        Machine m;
        Asm a;
        stdin_from_file(a);
        a.mov_label(DX, "buf").mov(AH, fn).intr(0x21);
        exit(a, 0x42);
        a.label("name").str("IN.TXT").db({0});
        a.label("buf").db({10, 0}).str(std::string(11, '-'));
        m.drives().write_file("IN.TXT", "\x03rest\r");
        m.drives().write_file("C.COM", a.bytes());
        auto r = m.run("C.COM");
        ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
        EXPECT_EQ(r.exit_type, 1) << std::hex << int(fn);
        EXPECT_EQ(r.out, "^C\r\n") << std::hex << int(fn);
    }
}
