// What resident programs rely on when they call DOS from an interrupt: the
// InDOS and critical-error flags, the idle interrupt 28h from DOS's console
// wait, PrtSc's interrupt 05h, and switching the current PSP.
#include <gtest/gtest.h>

#include <functional>

#include "emu/machine/machine.h"
#include "tests/common/asm16.h"

using namespace asm16;
using emu::Machine;
using emu::Regs;
using emu::StopReason;

namespace {

constexpr uint16_t kCount = 0x80;  // recorder data in the client block
constexpr uint16_t kFlags = 0x82;  // InDOS, then the critical-error flag

struct DosFlags {
    uint16_t seg, in_dos;  // from int 21h AH=34h
};

DosFlags dos_flags(Machine& m) {
    Regs in;
    in.eax = 0x3400;
    auto r = m.client().call_interrupt(0x21, in);
    EXPECT_TRUE(r.ok());
    return {r.regs.es, r.regs.bx()};
}
uint8_t in_dos(Machine& m, const DosFlags& f) { return m.rb(f.seg, f.in_dos); }
uint8_t error_mode(Machine& m, const DosFlags& f) { return m.rb(f.seg, uint16_t(f.in_dos - 1)); }

// An interrupt handler in the client block that counts its calls and
// records InDOS and the critical-error flag as it finds them. As an int 24h
// handler it answers Fail.
void put_recorder(Machine& m, uint8_t vector, const DosFlags& f) {
    Asm h(0x00);
    h.push(AX).push(BX).db({0x1E});                 // push ds
    h.mov(BX, f.seg).db({0x8E, 0xDB});              // mov ds, bx
    h.db({0xA0}).dw(f.in_dos);                      // mov al, [InDOS]
    h.db({0x8A, 0x26}).dw(uint16_t(f.in_dos - 1));  // mov ah, [critical-error flag]
    h.db({0x8C, 0xCB, 0x8E, 0xDB});                 // mov bx, cs ; mov ds, bx
    h.db({0xA3}).dw(kFlags);                        // mov [kFlags], ax
    h.db({0xFF, 0x06}).dw(kCount);                  // inc word [kCount]
    h.db({0x1F}).pop(BX).pop(AX);
    if (vector == 0x24)
        h.mov(AL, 3);
    h.iret();
    m.write(m.client().seg(), 0, h.image());
    m.ww(m.client().seg(), kCount, 0);
    m.ww(m.client().seg(), kFlags, 0xEEEE);
    m.mem().set_vector(vector, m.client().seg(), 0);
}

}  // namespace

// Each handler DOS or the keyboard calls while a call is in progress sees
// the flags as a resident program must read them: InDOS 1 in the idle
// interrupt and in a PrtSc that came during a console wait, InDOS 0 with
// the critical-error flag 1 in int 24h, both 0 in int 23h.
TEST(DosFlags, AsHandlersInsideACallSeeThem) {
    struct Case {
        const char* name;
        uint8_t vector;
        uint16_t ax, bx, cx, dx;
        std::function<void(Machine&)> setup;
        uint8_t in_dos, error_mode;
    };
    const Case cases[] = {
        {"int 28h while 08h waits for a key", 0x28, 0x0800, 0, 0, 0,
         [](Machine& m) {
             m.on_key_wait([](Machine& mm) {
                 mm.keyboard().push_key('k', 0x25);
                 return true;
             });
         },
         1, 0},
        {"int 05h from PrtSc pressed while 08h waits", 0x05, 0x0800, 0, 0, 0,
         [](Machine& m) {
             m.on_key_wait([n = 0](Machine& mm) mutable {
                 if (n++ == 0)
                     mm.keyboard().press_print_screen();
                 else
                     mm.keyboard().push_key('k', 0x25);
                 return true;
             });
         },
         1, 0},
        {"int 24h on a write's critical error", 0x24, 0x4000, 1, 1, 0x90,
         [](Machine& m) { m.dos().faults().critical_writes = 1; }, 0, 1},
        {"int 23h on Ctrl-C before a character is written", 0x23, 0x0200, 0, 0, 'x',
         [](Machine& m) { m.keyboard().press_ctrl_c(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        DosFlags f = dos_flags(m);
        EXPECT_EQ(in_dos(m, f), 0);
        EXPECT_EQ(error_mode(m, f), 0);
        put_recorder(m, c.vector, f);
        c.setup(m);
        Regs in;
        in.eax = c.ax;
        in.ebx = c.bx;
        in.ecx = c.cx;
        in.edx = c.dx;
        in.ds = m.client().seg();
        auto r = m.client().call_interrupt(0x21, in);
        ASSERT_TRUE(r.ok()) << to_string(r.reason);
        EXPECT_GE(m.rw(m.client().seg(), kCount), 1);
        EXPECT_EQ(m.rb(m.client().seg(), kFlags), c.in_dos) << "InDOS in the handler";
        EXPECT_EQ(m.rb(m.client().seg(), kFlags + 1), c.error_mode) << "critical-error flag in the handler";
        EXPECT_EQ(in_dos(m, f), 0) << "after the call";
        EXPECT_EQ(error_mode(m, f), 0) << "after the call";
    }
}

// The flags' address is fixed: a program asks once at installation and
// reads the bytes from then on.
TEST(DosFlags, AddressIsTheSameForEveryCaller) {
    Machine m;
    DosFlags a = dos_flags(m), b = dos_flags(m);
    EXPECT_EQ(a.seg, b.seg);
    EXPECT_EQ(a.in_dos, b.in_dos);
    EXPECT_GE(a.in_dos, 1) << "the critical-error flag must lie in the same segment";
}

// DOS issues int 28h each time round its console wait, so a handler runs
// while the program waits; the vector's default is an IRET in the ROM.
TEST(IdleInterrupt, IssuedWhileAConsoleReadWaitsAndDefaultsToAnIret) {
    Machine m;
    uint32_t v = m.mem().vector(0x28);
    EXPECT_EQ(v >> 16, emu::kRomSeg);
    EXPECT_EQ(m.rb(uint16_t(v >> 16), uint16_t(v)), 0xCF);

    DosFlags f = dos_flags(m);
    put_recorder(m, 0x28, f);
    int waits = 0;
    m.on_key_wait([&](Machine& mm) {
        if (++waits == 3)
            mm.keyboard().type("\r");
        else
            mm.keyboard().press_print_screen();  // an interrupt, then the wait goes on
        return true;
    });
    for (uint16_t fn : {0x0100, 0x0700, 0x0A00}) {
        SCOPED_TRACE(fn);
        waits = 0;
        m.ww(m.client().seg(), kCount, 0);
        m.wb(m.client().seg(), 0x90, 8);  // buffer of 0Ah
        Regs in;
        in.eax = fn;
        in.ds = m.client().seg();
        in.edx = 0x90;
        auto r = m.client().call_interrupt(0x21, in);
        ASSERT_TRUE(r.ok()) << to_string(r.reason);
        EXPECT_EQ(waits, 3);
        EXPECT_EQ(m.rw(m.client().seg(), kCount), 3) << "once on entering the wait, once after each interrupt";
    }
    // Without a key the run stops and the wait goes on when resumed.
    m.on_key_wait(nullptr);
    m.drives().write_file("W.COM", [] {
        Asm a;
        dos(a, 0x08);
        dos(a, 0x4C);
        return a.bytes();
    }());
    auto run = m.run("W.COM");
    ASSERT_EQ(run.reason, StopReason::KeyWait);
    EXPECT_EQ(in_dos(m, f), 1) << "the call is still open";
    m.keyboard().push_key('q', 0x10);
    run = m.resume();
    ASSERT_TRUE(run.exited());
    EXPECT_EQ(run.exit_code, 'q');
    EXPECT_EQ(in_dos(m, f), 0);
}

// PrtSc raises int 05h through the keyboard interrupt at the next
// instruction boundary with interrupts enabled. The BIOS's own int 05h
// prints nothing (no printer) and leaves the status byte 0050:0000 at 0,
// unless a print was still running (1), when it ignores the key.
TEST(PrintScreen, TakenWhenInterruptsAreEnabled) {
    Machine m;
    // A keyboard interrupt hook: the interrupted IP into the client block
    // at 80h, then on to the BIOS, which calls int 05h.
    Asm h(0x40);
    h.push(BP).mov_rr(BP, SP).push(AX);
    h.db({0x8B, 0x46, 0x02});    // mov ax, [bp+2]
    h.cs().db({0xA3}).dw(0x84);  // mov cs:[84h], ax
    h.pop(AX).pop(BP).jmp_far(m.mem().vector(0x09));
    m.write(m.client().seg(), 0x40, h.image());
    m.mem().set_vector(0x09, m.client().seg(), 0x40);
    DosFlags f = dos_flags(m);
    put_recorder(m, 0x05, f);  // at offset 0: counts int 05h
    Asm a(0x60);
    a.cli().nop().nop().sti().label("after_sti").nop().nop().label("end").retf();
    m.write(m.client().seg(), 0x60, a.image());
    m.ww(m.client().seg(), 0x84, 0xFFFF);
    m.keyboard().press_print_screen();
    Regs in;
    in.eflags = 0x0002;  // the call starts with interrupts disabled
    auto r = m.client().far_call(m.client().seg(), 0x60, {}, in);
    ASSERT_TRUE(r.ok());
    uint16_t at = m.rw(m.client().seg(), 0x84);
    EXPECT_GE(at, a.addr("after_sti")) << "not while IF was clear";
    EXPECT_LE(at, a.addr("end"));
    EXPECT_EQ(m.rw(m.client().seg(), kCount), 1) << "int 05h, once";
}

TEST(PrintScreen, BiosServiceKeepsTheStatusByte) {
    struct Case {
        uint8_t before, after;
    };
    for (Case c : {Case{0x00, 0x00}, Case{0xFF, 0x00}, Case{0x01, 0x01}}) {
        SCOPED_TRACE(int(c.before));
        Machine m;
        m.wb(0x50, 0, c.before);
        m.keyboard().press_print_screen();
        Asm a(0x00);
        a.sti().nop().nop().retf();
        m.write(m.client().seg(), 0, a.image());
        auto r = m.client().far_call(m.client().seg(), 0, {}, Regs());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(m.rb(0x50, 0), c.after);
        EXPECT_EQ(m.dos().console_out(), "");
        EXPECT_EQ(r.regs.ax(), 0) << "registers kept";
    }
}

// A resident program writes a file from the idle interrupt while another
// program waits in a console read: it makes its own PSP current for the
// handle (50h/51h) and gives the waiting program's back.
TEST(ResidentProgram, WritesAFileFromTheIdleInterrupt) {
    Machine m;
    Asm t;  // TSR.COM
    t.mov(AX, 0x3528).intr(0x21).store("old28", BX).mov_ax_es().store("old28s", AX);
    t.mov_ax_cs().store("mypsp", AX);
    t.mov_label(DX, "handler").mov(AX, 0x2528).intr(0x21);
    t.mov(DX, 0x30).mov(AX, 0x3100).intr(0x21);  // keep 768 bytes
    t.label("handler");
    t.pushf().cs().call_far_mem("old28");
    t.push(AX).push(BX).push(CX).push(DX).db({0x1E});
    t.mov_ax_cs().mov_ds_ax();
    t.load(AX, "done").db({0x09, 0xC0}).jnz("out");  // or ax, ax
    t.mov(AX, 1).store("done", AX);
    dos(t, 0x51).store("saved", BX);
    t.load(BX, "mypsp");
    dos(t, 0x50);
    t.mov(CX, 0).mov_label(DX, "name");
    dos(t, 0x3C).jc("restore");
    t.mov_rr(BX, AX).mov(CX, 5).mov_label(DX, "msg");
    dos(t, 0x40);
    dos(t, 0x3E);
    t.label("restore").load(BX, "saved");
    dos(t, 0x50);
    t.label("out").db({0x1F}).pop(DX).pop(CX).pop(BX).pop(AX).iret();
    t.label("old28").dw(0).label("old28s").dw(0);
    t.label("mypsp").dw(0).label("saved").dw(0).label("done").dw(0);
    t.label("name").str("C:\\OUT.TXT").db({0});
    t.label("msg").str("HELLO");
    m.drives().write_file("TSR.COM", t.bytes());
    auto r = m.run("TSR.COM");
    ASSERT_TRUE(r.exited()) << r.error;
    ASSERT_EQ(r.exit_type, 3);

    Asm w;  // W.COM: one key through DOS, its code the exit code
    dos(w, 0x08);
    dos(w, 0x4C);
    m.drives().write_file("W.COM", w.bytes());
    std::string seen;
    uint16_t psp_in_wait = 0;
    m.on_key_wait([&](Machine& mm) {
        seen = mm.drives().read_file("OUT.TXT");
        psp_in_wait = mm.dos().current_psp();
        mm.keyboard().push_key('z', 0x2C);
        return true;
    });
    r = m.run("W.COM");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 'z');
    EXPECT_EQ(seen, "HELLO") << "written before DOS asked for the key";
    EXPECT_EQ(m.drives().read_file("OUT.TXT"), "HELLO");
    uint16_t resident_psp = 0;
    for (const emu::McbInfo& b : m.dos().mcb_chain())
        if (b.name == "TSR" && b.owner == b.seg + 1)
            resident_psp = b.owner;
    ASSERT_NE(resident_psp, 0);
    EXPECT_NE(psp_in_wait, resident_psp) << "the waiting program's PSP was given back";
    EXPECT_NE(psp_in_wait, m.dos().root_psp());
    EXPECT_EQ(m.dos().current_psp(), m.dos().root_psp());
    EXPECT_TRUE(m.dos().mcb_chain_ok());
}
