// Interrupt 52h as a client sees it: the register and flag contract with
// pattern-filled 32-bit registers and a stack segment of the client's own,
// every function's answers, and the caller's stack it costs.
#include <gtest/gtest.h>
#include "pgx_pc.h"
#include "tests/common/marked_registers.h"

using namespace driver_test;

namespace {

using common_test::marked_registers;
using emu::CallResult;
using emu::Regs;

// Flags a request must give back as it found them (TF left out: the
// caller cannot run with it).
const uint32_t kFlagMask = 0x0FD5;

struct Expect {
    uint16_t ax, dx;
    bool es_si_changed;
};

class ServiceContract : public ::testing::Test {
protected:
    void SetUp() override {
        emu::RunResult r = pc.install("COM1");
        ASSERT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
        ASSERT_NE(pc.m.client().seg(), pc.code_seg());
    }

    // Calls function `ax` with `name`, checks everything but AX, DX and
    // (when it answers in them) ES:SI against what went in.
    CallResult check(uint16_t ax, const std::string& name, uint32_t flags, Expect e) {
        Regs in = marked_registers(flags);
        CallResult c = pc.service(ax, name, in);
        EXPECT_TRUE(c.ok()) << emu::to_string(c.reason);
        Regs::set16(in.eax, ax);
        const Regs& out = c.regs;
        SCOPED_TRACE("function " + std::to_string(ax) + " \"" + name + "\"");
        EXPECT_EQ(out.eax, (in.eax & 0xFFFF0000) | e.ax);
        EXPECT_EQ(out.edx, (in.edx & 0xFFFF0000) | e.dx);
        EXPECT_EQ(out.ebx, in.ebx);
        EXPECT_EQ(out.ecx, in.ecx);
        EXPECT_EQ(out.edi, in.edi);
        EXPECT_EQ(out.ebp, in.ebp);
        EXPECT_EQ(out.esp >> 16, in.esp >> 16);
        EXPECT_EQ(out.sp(), c.sp_before);
        EXPECT_EQ(out.ss, pc.m.client().seg());
        EXPECT_EQ(out.ds, in.ds);
        EXPECT_EQ(out.fs, in.fs);
        EXPECT_EQ(out.gs, in.gs);
        EXPECT_EQ(out.eflags & kFlagMask, flags & kFlagMask);
        if (!e.es_si_changed) {
            EXPECT_EQ(out.es, pc.m.client().seg());
            EXPECT_EQ(out.esi, (in.esi & 0xFFFF0000) | 0x0020);
        } else {
            EXPECT_EQ(out.esi >> 16, in.esi >> 16);
        }
        EXPECT_LE(c.stack_used, 52) << "stack bytes";
        return c;
    }

    PgxPc pc;
};

TEST_F(ServiceContract, EveryFunctionKeepsWhatItDoesNotAnswerIn) {
    struct Case {
        uint16_t ax;
        const char* name;
        Expect e;
    };
    const Case cases[] = {
        {7, "", {0xE298, 0x0230, false}},      {7, "GETPIN", {0xE298, 0x0230, false}},
        {3, "VCC", {3, 0x0002, false}},        {3, "CL", {3, 0x0005, false}},
        {3, "D", {3, 0x004E, false}},          {3, "SCL[", {3, 0x0007, false}},
        {3, "SETPIN", {3, 0xFFFF, false}},     {3, "HELPFILE", {3, 0xFFFF, false}},
        {3, "vcc", {3, 0xFFFF, false}},        {3, "", {3, 0xFFFF, false}},
        {3, "\x01GND", {3, 0xFFFF, false}},    {6, "VCC", {6, 0x0002, false}},
        {6, "NOPE", {6, 0xFFFF, false}},       {8, "GND", {0, 0x0000, false}},
        {0, "GND", {0, 0x0001, false}},        {0x0103, "SDA", {0x0103, 0x0006, false}},
        {0xFFFF, "", {0xFFFF, 0xFFFF, false}}, {0x0163, "", {0x0163, 0xFFFF, false}},
    };
    for (uint32_t flags : {0x0002u, 0x0ED7u, 0x0AC3u})
        for (const Case& c : cases)
            check(c.ax, c.name, flags, c.e);
}

TEST_F(ServiceContract, EntryPointsAndHelpFile) {
    CallResult c = check(6, "GETPIN", 0x0ED7, {6, 0x5B, true});
    EXPECT_EQ(c.regs.es, pc.code_seg());
    EXPECT_EQ(c.regs.si(), pc.map["GETPIN"]);
    c = check(6, "SE", 0x0002, {6, 0x5C, true});
    EXPECT_EQ(c.regs.es, pc.code_seg());
    EXPECT_EQ(c.regs.si(), pc.map["SETPIN"]);

    // "H" in a buffer that is larger: only its first six bytes change.
    pc.m.write(pc.m.client().seg(), 0x0020, std::vector<uint8_t>(12, 0x7E));
    Regs in = marked_registers(0x0ED7);
    Regs::set16(in.eax, 8);
    in.es = pc.m.client().seg();
    Regs::set16(in.esi, 0x0020);
    pc.m.write(pc.m.client().seg(), 0x0020, {'H', 0});
    c = pc.m.client().call_interrupt(0x52, in);
    EXPECT_EQ(c.regs.ax(), 0);
    EXPECT_EQ(c.regs.dx(), 1);
    auto buf = pc.m.read(pc.m.client().seg(), 0x0020, 12);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string("PGX21\0\x7E\x7E\x7E\x7E\x7E\x7E", 12));
    EXPECT_EQ(c.regs.eflags & kFlagMask, 0x0ED7u & kFlagMask);

    // A name that is no help file leaves the buffer alone.
    pc.m.write(pc.m.client().seg(), 0x0020, std::vector<uint8_t>(12, 0x7E));
    c = check(8, "SETPIN", 0x0002, {0, 0, false});
    buf = pc.m.read(pc.m.client().seg(), 0x0027, 5);
    EXPECT_EQ(buf, std::vector<uint8_t>(5, 0x7E));
}

TEST_F(ServiceContract, RemovalGrantedWritesThePspAndSwitchesProcess) {
    // A client asks for the removal itself: it names its own PSP and where
    // DOS is to continue. The answer comes with the contract kept.
    const uint16_t psp = pc.m.dos().current_psp();
    Regs in = marked_registers(0x0ED7);
    Regs::set16(in.eax, 0x63);
    Regs::set16(in.ebx, 0x4321);
    Regs::set16(in.edi, 0x8765);
    in.es = 0x9ABC;
    Regs::set16(in.esi, 0x0020);
    pc.m.write(0x9ABC, 0x0020, {0});
    CallResult c = pc.m.client().call_interrupt(0x52, in);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.regs.eax, (in.eax & 0xFFFF0000) | 0);
    EXPECT_EQ(c.regs.edx, (in.edx & 0xFFFF0000) | 0xFFFF);
    EXPECT_EQ(c.regs.ebx, in.ebx);
    EXPECT_EQ(c.regs.edi, in.edi);
    EXPECT_EQ(c.regs.es, 0x9ABC);
    EXPECT_EQ(c.regs.ds, in.ds);
    EXPECT_EQ(c.regs.eflags & kFlagMask, 0x0ED7u & kFlagMask);
    EXPECT_EQ(pc.m.mem().vector(0x52), pc.vector52_before);
    EXPECT_EQ(pc.m.rw(pc.resident_psp, 0x16), 0x4321);
    EXPECT_EQ(pc.m.rw(pc.resident_psp, 0x0A), 0x8765);
    EXPECT_EQ(pc.m.rw(pc.resident_psp, 0x0C), 0x9ABC);
    EXPECT_EQ(pc.m.dos().current_psp(), pc.resident_psp);
    EXPECT_NE(psp, pc.resident_psp);
    // The emulated DOS serves its calls in the host, so what it adds is
    // only the frames of the three INT 21h calls themselves.
    EXPECT_LE(c.stack_used, 52) << "stack bytes";
}

TEST_F(ServiceContract, RemovalRefusedChangesNothingButDx) {
    pc.m.mem().set_vector(0x52, 0x1234, 0x5678);  // someone else's now
    const auto psp_before = pc.m.read(pc.resident_psp, 0, 0x20);
    const uint16_t current = pc.m.dos().current_psp();
    Regs in = marked_registers(0x0002);
    Regs::set16(in.eax, 0x63);
    in.es = pc.m.client().seg();
    Regs::set16(in.esi, pc.put_name("GND"));
    // The vector no longer leads here, so call the handler at its own
    // address, the way the hooking program would chain to it: FLAGS pushed
    // and a far call make the frame an INT makes.
    CallResult c = pc.m.client().far_call(pc.code_seg(), pc.map["ServiceHandler"], {0x0ED7}, in);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.regs.eax, (in.eax & 0xFFFF0000) | 0xFFFF);
    EXPECT_EQ(c.regs.edx, (in.edx & 0xFFFF0000) | 0x0001);
    EXPECT_EQ(c.regs.ebx, in.ebx);
    EXPECT_EQ(c.regs.ecx, in.ecx);
    EXPECT_EQ(c.regs.esi, in.esi);
    EXPECT_EQ(c.regs.edi, in.edi);
    EXPECT_EQ(c.regs.ebp, in.ebp);
    EXPECT_EQ(c.regs.ds, in.ds);
    EXPECT_EQ(c.regs.es, in.es);
    EXPECT_EQ(c.regs.fs, in.fs);
    EXPECT_EQ(c.regs.gs, in.gs);
    EXPECT_EQ(c.regs.eflags & kFlagMask, 0x0ED7u & kFlagMask);  // the frame's
    EXPECT_EQ(pc.m.mem().vector(0x52), 0x12345678u);
    EXPECT_EQ(pc.m.read(pc.resident_psp, 0, 0x20), psp_before);
    EXPECT_EQ(pc.m.dos().current_psp(), current);
}

// Requests made with interrupts disabled, over several timer ticks: had the
// handler enabled them at any point, the pending timer interrupt would
// have come in. The same calls with interrupts enabled let it in, so the
// timer is really running.
TEST_F(ServiceContract, NeverEnablesInterrupts) {
    pc.m.interrupts().enable_timer(true);
    const emu::Picos span = 165 * (emu::kPicosPerSecond / 1000);  // three ticks
    const char* names[] = {"VCC", "GETPIN", "HELPFILE", ""};
    const uint16_t functions[] = {3, 6, 7, 8, 0x20};
    int calls = 0;
    for (emu::Picos end = pc.m.now() + span; pc.m.now() < end; calls++) {
        CallResult c = pc.service(functions[calls % 5], names[calls % 4], marked_registers(0x0002));
        ASSERT_TRUE(c.ok());
        EXPECT_EQ(c.regs.eflags & emu::kFlagIF, 0u);
    }
    EXPECT_EQ(pc.m.interrupts().timer_delivered(), 0u) << "after " << calls << " calls";

    for (emu::Picos end = pc.m.now() + span; pc.m.now() < end;)
        pc.service(3, "VCC", marked_registers(0x0202));
    EXPECT_GT(pc.m.interrupts().timer_delivered(), 0u);
}

}  // namespace
