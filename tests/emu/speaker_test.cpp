// The speaker: a tone from timer channel 2 gated through port 61h, as
// KEPCAP beeps, and the BIOS teletype's BEL.
#include <gtest/gtest.h>

#include "tests/common/asm16.h"
#include "emu/machine/machine.h"

using namespace asm16;

TEST(Speaker, Channel2ThroughPort61AndTheTeletypeBell) {
    emu::Machine m;
    m.interrupts().enable_timer(true);
    Asm a;
    a.mov(AL, 0xB6).db({0xE6, 0x43});                                  // channel 2: low, high byte, mode 3
    a.mov(AX, 1193).db({0xE6, 0x42});                                  // 1 kHz
    a.db({0x88, 0xE0, 0xE6, 0x42});                                    // mov al, ah; out 42h, al
    a.db({0xE4, 0x61}).db({0x0C, 0x03}).db({0xE6, 0x61});              // in al, 61h; or al, 3; out 61h, al
    a.sti().hlt().hlt().hlt();                                         // three timer ticks
    a.db({0xE4, 0x61}).db({0x24, 0xFC}).db({0xE6, 0x61});              // and al, FCh: off
    a.db({0xE4, 0x61}).db({0x24, 0xFE, 0x0C, 0x02}).db({0xE6, 0x61});  // data without the gate: silent
    a.mov(AX, 0x0E07).intr(0x10);                                      // BEL through the BIOS teletype
    a.mov(AX, 0x4C00).intr(0x21);
    m.drives().write_file("BEEP.COM", a.bytes());
    emu::RunResult r = m.run("BEEP.COM");
    ASSERT_TRUE(r.exited()) << r.error;
    const auto& tones = m.speaker().tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 1000.15, 0.01);
    EXPECT_FALSE(tones[0].bell);
    // Between two and three ticks of 54.9 ms: from within the first to the third.
    EXPECT_GT(tones[0].length, 2 * 54900 * emu::kPicosPerSecond / 1000000);
    EXPECT_LT(tones[0].length, 3 * 55000 * emu::kPicosPerSecond / 1000000);
    EXPECT_TRUE(tones[1].bell);
    EXPECT_NEAR(tones[1].hz, 896.5, 0.1);
    EXPECT_GE(tones[1].start, tones[0].start + tones[0].length);
    EXPECT_EQ(m.ports().system_control().value & 3, 2) << "port 61h reads back as written";
}
