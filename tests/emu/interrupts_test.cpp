// Interrupt vectoring through the table in memory, calls from a client
// context, hardware interrupts (IRQ 0, Ctrl-Break) and virtual time.
#include <gtest/gtest.h>

#include "tests/common/asm16.h"
#include "emu/machine/machine.h"

using namespace asm16;
using emu::Machine;
using emu::Picos;
using emu::Profile;
using emu::Regs;
using emu::StopReason;

namespace {

// Code placed in the client block below its stack (offsets 0..FFh).
uint16_t put_code(Machine& m, const Asm& a, uint16_t off = 0) {
    std::string b = a.bytes();
    m.write(m.client().seg(), off, std::vector<uint8_t>(b.begin(), b.end()));
    return off;
}

}  // namespace

TEST(Vectoring, SoftwareInterruptGoesThroughTheTableAndChains) {
    Machine m;
    uint16_t cs = m.client().seg();
    // int 61h handler: AX := BEEFh.
    Asm h(0x00);
    h.mov(AX, 0xBEEF).iret();
    put_code(m, h, 0x00);
    m.mem().set_vector(0x61, cs, 0x00);
    Regs in;
    auto r = m.client().call_interrupt(0x61, in);
    ASSERT_TRUE(r.ok()) << to_string(r.reason);
    EXPECT_EQ(r.regs.ax(), 0xBEEF);

    // A hook on int 21h that counts calls and chains to DOS through the
    // previous vector.
    Asm c(0x20);
    c.db({0x2E, 0xFF, 0x06}).dw(0x60);  // inc word [cs:60h]
    c.db({0x2E, 0xFF, 0x2E}).dw(0x62);  // jmp far [cs:62h]
    put_code(m, c, 0x20);
    uint32_t old = m.mem().vector(0x21);
    m.ww(cs, 0x60, 0);
    m.ww(cs, 0x62, uint16_t(old));
    m.ww(cs, 0x64, uint16_t(old >> 16));
    m.mem().set_vector(0x21, cs, 0x20);
    in.eax = 0x0200;
    in.edx = 'X';
    r = m.client().call_interrupt(0x21, in);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(m.rw(cs, 0x60), 1);
    EXPECT_EQ(m.dos().console_out(), "X");
}

TEST(ClientCall, KeepsUpperHalvesAndReportsFlags) {
    Machine m;
    Asm h(0x00);
    h.mov(AX, 0x1111).stc().retf(2);  // result in CF, as DOS-style handlers do
    put_code(m, h);
    m.mem().set_vector(0x62, m.client().seg(), 0);
    Regs in;
    in.eax = 0xAAAA0000;
    in.ebx = 0x12345678;
    in.esp = 0xDEAD0000;  // upper half of ESP set: the callee must cope
    in.ebp = 0xCAFE1234;
    in.eflags = 0x0202;
    auto r = m.client().call_interrupt(0x62, in);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.regs.eax, 0xAAAA1111u);
    EXPECT_EQ(r.regs.ebx, 0x12345678u);
    EXPECT_EQ(r.regs.ebp, 0xCAFE1234u);
    EXPECT_EQ(r.regs.esp >> 16, 0xDEADu);
    EXPECT_EQ(r.regs.sp(), r.sp_before);
    EXPECT_TRUE(r.regs.cf());
    EXPECT_NE(r.regs.ss, m.dos().root_psp());
}

TEST(ClientCall, FarCallArgumentsStackUseAndCalleeCleanup) {
    Machine m;
    // AX := first pushed argument - second; RETF 4 removes both.
    Asm p(0x00);
    p.push(BP).mov_rr(BP, SP);
    p.db({0x8B, 0x46, 0x08});  // mov ax, [bp+8]  (first pushed)
    p.db({0x2B, 0x46, 0x06});  // sub ax, [bp+6]
    p.push(AX).push(AX).pop(AX).pop(AX);
    p.pop(BP).retf(4);
    put_code(m, p);
    Regs in;
    auto r = m.client().far_call(m.client().seg(), 0, {50, 8}, in);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.regs.ax(), 42);
    EXPECT_EQ(r.regs.sp(), r.sp_before) << "callee removed its arguments";
    // 2 arguments + return address + BP + two pushes = 14 bytes.
    EXPECT_EQ(r.stack_used, 14);

    // A callee that forgets its arguments shows in SP.
    Asm q(0x40);
    q.retf();
    put_code(m, q, 0x40);
    r = m.client().far_call(m.client().seg(), 0x40, {1, 2, 3}, in);
    EXPECT_EQ(r.regs.sp(), uint16_t(r.sp_before - 6));
}

TEST(VirtualTime, InstructionsAndPortAccessesCostTheProfile) {
    for (const Profile& prof : {Profile::at8(), Profile::dx2_66(), Profile::p200()}) {
        Machine m(prof);
        Asm a(0x00);
        a.mov(CX, 1000).label("l").loop("l");
        a.db({0xE4, 0x80, 0xE4, 0x81, 0xE6, 0x80});  // in al,80h ; in al,81h ; out 80h,al
        a.retf();
        put_code(m, a);
        uint64_t n0 = m.instructions();
        Picos t0 = m.now();
        auto r = m.client().far_call(m.client().seg(), 0, {}, Regs());
        ASSERT_TRUE(r.ok());
        uint64_t n = m.instructions() - n0;
        EXPECT_EQ(n, 1u + 1000u + 3u + 1u) << prof.name;
        EXPECT_EQ(m.now() - t0, n * prof.instr_ps + 3 * prof.io_ps) << prof.name;
        EXPECT_EQ(r.regs.al(), 0xFF) << "nobody answers port 81h";
    }
}

TEST(VirtualTime, BudgetReportsAHang) {
    Machine m;
    Asm a(0x00);
    a.label("l").jmp("l");
    put_code(m, a);
    emu::Limits lim;
    lim.max_instructions = 5000;
    auto r = m.client().far_call(m.client().seg(), 0, {}, Regs(), lim);
    EXPECT_EQ(r.reason, StopReason::Budget);
    EXPECT_EQ(r.regs.eip & 0xFFFF, 0u);

    emu::Limits by_time;
    by_time.max_instructions = 0;
    by_time.max_time = 1000 * Profile::at8().instr_ps;
    Picos t0 = m.now();
    r = m.client().far_call(m.client().seg(), 0, {}, Regs(), by_time);
    EXPECT_EQ(r.reason, StopReason::Budget);
    EXPECT_LE(m.now() - t0, by_time.max_time);
}

TEST(Ports, LogUnmappedAndSystemControl) {
    Machine m;
    struct Echo : emu::IoDevice {
        uint8_t last = 0;
        uint8_t in(uint16_t p, Picos) override { return uint8_t(last + p); }
        void out(uint16_t, uint8_t v, Picos) override { last = v; }
    } dev;
    m.ports().attach(0x300, 0x301, &dev);
    m.ports().set_logging(true);
    Asm a(0x00);
    a.mov(AL, 0x10).db({0xE6, 0x00 + 0x61});    // out 61h, al
    a.db({0xE4, 0x61});                         // in al, 61h
    a.mov(DX, 0x300).mov(AL, 0x05).db({0xEE});  // out dx, al
    a.inc(DX).db({0xEC});                       // in al, dx  -> 5 + 301h = 06h
    a.retf();
    put_code(m, a);
    auto r = m.client().far_call(m.client().seg(), 0, {}, Regs());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(m.ports().system_control().value, 0x10);
    EXPECT_EQ(r.regs.al(), 0x06);
    ASSERT_EQ(m.ports().log().size(), 4u);
    EXPECT_TRUE(m.ports().log()[0].out);
    EXPECT_EQ(m.ports().log()[0].port, 0x61);
    EXPECT_EQ(m.ports().log()[3].port, 0x301);
    EXPECT_EQ(m.ports().log()[3].value, 0x06);
    EXPECT_LT(m.ports().log()[2].time, m.ports().log()[3].time);
}

// The same busy loop with IRQ 0 on takes longer in virtual time, by the
// ticks that fell into it times what each tick's handler cost.
TEST(TimerIrq, DeliveredThroughVector08AndDelaysALoop) {
    auto loop_time = [](bool irq, Picos handler_cost, bool cli, uint64_t* ticks, uint32_t* bios_ticks) {
        Machine m;
        m.interrupts().enable_timer(irq);
        m.time_of_day().set_handler_cost(handler_cost);
        Asm a(0x00);
        if (cli)
            a.cli();
        a.mov(DX, 4).label("outer").mov(CX, 0).label("l").loop("l").dec(DX).jnz("outer");
        a.sti().nop().retf();
        put_code(m, a);
        Picos t0 = m.now();
        auto r = m.client().far_call(m.client().seg(), 0, {}, Regs());
        EXPECT_TRUE(r.ok());
        *ticks = m.interrupts().timer_delivered();
        *bios_ticks = m.mem().rd(0x46C);
        return m.now() - t0;
    };
    uint64_t ticks;
    uint32_t bios;
    Picos plain = loop_time(false, 0, false, &ticks, &bios);
    EXPECT_EQ(ticks, 0u);
    // 4 * 65536 loop instructions at 375 ns: about 98 ms, so one tick (at
    // 54.9 ms) falls into it.
    Picos with_irq = loop_time(true, 2 * emu::kPicosPerSecond / 1000, false, &ticks, &bios);
    EXPECT_EQ(ticks, 1u);
    EXPECT_EQ(bios, 1u);
    EXPECT_GT(with_irq, plain + 2 * emu::kPicosPerSecond / 1000);
    EXPECT_LT(with_irq, plain + 3 * emu::kPicosPerSecond / 1000);
    // With interrupts off the tick waits for STI and is taken once.
    loop_time(true, 0, true, &ticks, &bios);
    EXPECT_EQ(ticks, 1u);
}

TEST(Keyboard, CtrlBreakCallsInt1BThenQueuesZero) {
    Machine m;
    uint16_t cs = m.client().seg();
    Asm h(0x00);
    h.db({0x2E, 0xFF, 0x06}).dw(0x60).iret();  // inc word [cs:60h]
    put_code(m, h);
    m.ww(cs, 0x60, 0);
    m.mem().set_vector(0x1B, cs, 0);
    m.on_key_wait([](Machine& mm) {
        mm.keyboard().press_ctrl_break();
        return true;
    });
    Regs in;  // int 16h AH=0
    auto r = m.client().call_interrupt(0x16, in);
    ASSERT_TRUE(r.ok()) << to_string(r.reason);
    EXPECT_EQ(r.regs.ax(), 0x0000);
    EXPECT_EQ(m.rw(cs, 0x60), 1);
}

TEST(VirtualTime, RepeatedStringInstructionsCountPerElement) {
    // mov cx,N ; rep stosb ; retf -- the count is part of the cost model:
    // one instruction per element plus one for the REP itself.
    uint64_t base = 0;
    for (uint16_t n : {0, 1, 5, 100}) {
        Machine m;
        Asm a(0x00);
        a.mov(CX, n).db({0xF3, 0xAA}).retf();
        put_code(m, a);
        Regs in;
        in.es = m.client().seg();
        in.edi = 0x80;
        uint64_t n0 = m.instructions();
        ASSERT_TRUE(m.client().far_call(m.client().seg(), 0, {}, in).ok());
        uint64_t used = m.instructions() - n0;
        if (n == 0)
            base = used;
        EXPECT_EQ(used, base + n) << n;
    }
}

TEST(TimerIrq, HltSleepsUntilTheNextTick) {
    Machine m;
    m.interrupts().enable_timer(true);
    Asm a(0x00);
    a.sti().hlt().retf();
    put_code(m, a);
    auto r = m.client().far_call(m.client().seg(), 0, {}, Regs());
    ASSERT_TRUE(r.ok()) << to_string(r.reason);
    EXPECT_EQ(m.interrupts().timer_delivered(), 1u);
    EXPECT_GE(m.now(), 54925000000ull);
    EXPECT_LT(m.now(), 54935000000ull) << "woken at the tick, plus the handler";
}

// A run whose time is up before the next tick: HLT sleeps to that moment,
// and sleeps on when the run goes on, until the tick wakes it.
TEST(TimerIrq, HltSleepsOnAcrossTheEndOfARun) {
    Machine m;
    m.interrupts().enable_timer(true);
    m.drives().write_file("SLEEP.COM", std::string("\xFB\xF4\xB8\x00\x4C\xCD\x21", 7));  // sti; hlt; exit 0
    emu::Limits quarter;  // a quarter of the time to the next tick
    quarter.max_time = (m.interrupts().next_tick() - m.now()) / 4;
    Picos start = m.now();
    auto r = m.run("SLEEP.COM", "", quarter);
    ASSERT_EQ(r.reason, StopReason::Budget) << r.error;
    EXPECT_EQ(m.interrupts().timer_delivered(), 0u);
    EXPECT_GE(m.now() - start, quarter.max_time) << "asleep to the end of the run";
    r = m.resume(quarter);
    ASSERT_EQ(r.reason, StopReason::Budget) << "still asleep: the tick is not due yet";
    EXPECT_EQ(m.interrupts().timer_delivered(), 0u);
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(m.interrupts().timer_delivered(), 1u);
}
