// KEPCAP on the emulated PC: its resident entries seen from the interrupted
// program (registers and stack), and the capture at moments DOSBox cannot
// stage: a PrtSc while DOS is inside a call, a full disk, a critical error
// and Ctrl-Break during the write.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emu/machine/machine.h"
#include "tests/capture/pattern.h"
#include "tests/common/marked_registers.h"

#ifndef KEPCAP_EXE
#error "KEPCAP_EXE and CAPDRAW_EXE must name the executables"
#endif

namespace {

std::string screens(std::initializer_list<unsigned> numbers) {
    std::string s;
    for (unsigned n : numbers)
        for (unsigned i = 0; i < 4000; i++)
            s += (char)capture_pattern_byte(n, i);
    return s;
}

class CapPc {
public:
    CapPc() { limits.max_time = 20 * emu::kPicosPerSecond; }

    emu::RunResult kepcap(const std::string& args = "") { return m.run(KEPCAP_EXE, args, limits); }
    emu::RunResult capdraw(const std::string& args) { return m.run(CAPDRAW_EXE, args, limits); }

    // The resident copy's PSP, or 0.
    uint16_t resident_psp() const {
        for (const emu::McbInfo& b : m.dos().mcb_chain())
            if (b.owner == b.seg + 1 && b.name == "KEPCAP")
                return b.owner;
        return 0;
    }

    std::string file(const std::string& name = "KEP.SCN") const {
        return m.drives().file_exists(name) ? m.drives().read_file(name) : std::string("none");
    }

    emu::Machine m;
    emu::Limits limits;
};

// Every entry, whatever it does, gives the interrupted program back every
// register it does not answer in, full 32 bits, and costs it no more of
// its stack than the interrupt frame (its own work runs on KEPCAP's
// stack), two bytes for the presence query's answer, and for an entry
// that chains first its far call and the handler it chains to.
TEST(KepcapOnPc, EntriesGiveBackTheCallersRegisters) {
    struct Case {
        const char* what;
        uint8_t vector;
        uint16_t ax;
        bool answers_bx_es_di;  // the presence query's answer
        int ax_after;           // -1: whatever the handler chained to answers
        unsigned max_stack;
    } cases[] = {
        {"PrtSc in text mode", 0x05, 0x1234, false, 0x1234, 6},
        {"PrtSc in graphics mode", 0x05, 0x1234, false, 0x1234, 6},
        {"PrtSc while one waits", 0x05, 0x1234, false, 0x1234, 6},
        {"multiplex, not ours", 0x2F, 0x1600, false, 0x1600, 6},
        {"multiplex, presence query", 0x2F, 0xCA00, true, 0xCAFF, 8},
        {"multiplex, unknown function", 0x2F, 0xCA07, false, 0xCA07, 6},
        {"keyboard intercept, a letter", 0x15, 0x4F1E, false, -1, 6},
        {"DOS idle", 0x28, 0x0000, false, 0x0000, 12},
        {"timer tick", 0x08, 0x0000, false, 0x0000, 18},
    };
    CapPc pc;
    ASSERT_EQ(pc.kepcap().exit_type, 3);
    uint16_t psp = pc.resident_psp();
    ASSERT_NE(psp, 0);
    for (const Case& c : cases) {
        if (std::string(c.what) == "PrtSc in graphics mode")
            pc.m.video().set_mode(0x13);
        else
            pc.m.video().set_mode(0x03);
        emu::Regs in = common_test::marked_registers();
        in.eax = 0x1A2A0000u | c.ax;
        in.ds = pc.m.client().seg();
        in.es = 0x4321;
        emu::CallResult r = pc.m.client().call_interrupt(c.vector, in);
        ASSERT_TRUE(r.ok()) << c.what << ": " << emu::to_string(r.reason);
        if (c.ax_after >= 0)
            EXPECT_EQ(r.regs.eax, 0x1A2A0000u | (uint16_t)c.ax_after) << c.what;
        else
            EXPECT_EQ(r.regs.eax >> 16, 0x1A2Au) << c.what;
        EXPECT_EQ(r.regs.ecx, in.ecx) << c.what;
        EXPECT_EQ(r.regs.edx, in.edx) << c.what;
        EXPECT_EQ(r.regs.esi, in.esi) << c.what;
        EXPECT_EQ(r.regs.ebp, in.ebp) << c.what;
        EXPECT_EQ(r.regs.esp >> 16, in.esp >> 16) << c.what;
        EXPECT_EQ(r.regs.ds, in.ds) << c.what;
        EXPECT_EQ(r.regs.fs, in.fs) << c.what;
        EXPECT_EQ(r.regs.gs, in.gs) << c.what;
        if (c.answers_bx_es_di) {
            EXPECT_EQ(r.regs.bx(), 0x434B) << c.what;
            EXPECT_EQ(r.regs.es, psp + 0x10) << c.what;
            EXPECT_EQ(pc.m.rb(r.regs.es, r.regs.di()), 'C') << c.what << ": the path, C:\\KEP.SCN";
        } else {
            EXPECT_EQ(r.regs.ebx, in.ebx) << c.what;
            EXPECT_EQ(r.regs.es, in.es) << c.what;
            EXPECT_EQ(r.regs.edi, in.edi) << c.what;
        }
        EXPECT_LE(r.stack_used, c.max_stack) << c.what;
    }
}

}  // namespace

namespace {

// Runs CAPDRAW with `args`, answering its key waits with `hooks` in order
// (each may press keys, PrtSc or Ctrl-Break); a wait beyond them stops the
// run.
emu::RunResult capdraw_with_keys(CapPc& pc, const std::string& args,
                                 std::vector<std::function<void(emu::Machine&)>> hooks) {
    size_t next = 0;
    pc.m.on_key_wait([&](emu::Machine& m) {
        if (next == hooks.size())
            return false;
        hooks[next++](m);
        return true;
    });
    emu::RunResult r = pc.capdraw(args);
    pc.m.on_key_wait(nullptr);
    return r;
}

// PrtSc while DOS is inside a call (CAPDRAW waits in a DOS key read, InDOS
// set): int 05h only takes the screen; this DOS issues its idle interrupt
// 28h again after every keyboard interrupt of the wait, and that is the safe
// moment at which the record is written, whole, before the read returns.
// (The timer-tick route, and InDOS or the critical-error flag raised by
// hand, are staged in DOSBox.)
TEST(KepcapOnPc, PrtScInsideADosCallIsWrittenFromDosIdleCall) {
    struct Case {
        const char* what;
        bool timer;
        const char* args;
        const char* out;
    } cases[] = {
        {"timer off", false, "M3 D0 R SKEP.SCN R SKEP.SCN", "4000\r\n4000\r\n"},
        {"timer on", true, "M3 D0 R SKEP.SCN W2 SKEP.SCN", "4000\r\n4000\r\n"},
    };
    for (const Case& c : cases) {
        CapPc pc;
        pc.m.interrupts().enable_timer(c.timer);
        ASSERT_EQ(pc.kepcap().exit_type, 3) << c.what;
        emu::RunResult r = capdraw_with_keys(pc, c.args,
                                             {[](emu::Machine& m) {
                                                  m.keyboard().press_print_screen();
                                                  m.keyboard().type("x");
                                              },
                                              [](emu::Machine& m) { m.keyboard().type("y"); }});
        EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.out;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(pc.file(), screens({0})) << c.what;
    }
}

}  // namespace

namespace {

// Port writes that start a beep: timer 2 loaded with `divisor`.
bool beeped(const emu::Machine& m, uint16_t divisor) {
    const auto& log = m.ports().log();
    for (size_t i = 0; i + 2 < log.size(); i++)
        if (log[i].out && log[i].port == 0x43 && log[i].value == 0xB6 && log[i + 1].port == 0x42 &&
            log[i + 1].value == (uint8_t)divisor && log[i + 2].port == 0x42 &&
            log[i + 2].value == (uint8_t)(divisor >> 8))
            return true;
    return false;
}

const uint16_t kDroppedBeep = 1193, kFailedBeep = 5966;

// A write the disk cannot take whole, or that fails, leaves the file at its
// old size (and a file the capture created is gone), the long low beep
// follows at the next tick, and the next capture appends normally. A
// critical error is failed by KEPCAP's own handler: the program that was
// interrupted is neither asked nor ended.
TEST(KepcapOnPc, FailedWritesLeaveTheFileAsItWas) {
    struct Case {
        const char* what;
        bool existing;  // the file holds screen 9 before
        std::function<void(emu::Faults&)> fault;
    } cases[] = {
        {"full disk, half the record fits", true, [](emu::Faults& f) { f.disk_space = 2000; }},
        {"full disk, nothing fits", true, [](emu::Faults& f) { f.disk_space = 0; }},
        {"full disk, new file", false, [](emu::Faults& f) { f.disk_space = 2000; }},
        {"drive not ready", true,
         [](emu::Faults& f) {
             f.critical_writes = 1;
             f.critical_code = 0x02;
         }},
        {"drive not ready, new file", false, [](emu::Faults& f) { f.critical_writes = 1; }},
    };
    for (const Case& c : cases) {
        CapPc pc;
        pc.m.interrupts().enable_timer(true);
        if (c.existing)
            pc.m.drives().write_file("KEP.SCN", screens({9}));
        ASSERT_EQ(pc.kepcap().exit_type, 3) << c.what;
        c.fault(pc.m.dos().faults());
        pc.m.ports().set_logging(true);
        emu::RunResult r = pc.capdraw("M3 D0 P SKEP.SCN W2");
        EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.out;
        EXPECT_EQ(r.out, c.existing ? "4000\r\n" : "none\r\n") << c.what;
        EXPECT_EQ(pc.file(), c.existing ? screens({9}) : "none") << c.what;
        EXPECT_TRUE(beeped(pc.m, kFailedBeep)) << c.what;
        EXPECT_FALSE(beeped(pc.m, kDroppedBeep)) << c.what;

        pc.m.dos().faults() = emu::Faults{};
        r = pc.capdraw("D1 P");
        EXPECT_EQ(pc.file(), c.existing ? screens({9, 1}) : screens({1})) << c.what << ", then a good write";
    }
}

// Ctrl-Break while KEPCAP writes (BREAK ON, so DOS looks for it at every
// call): KEPCAP's own Ctrl-C handler lets DOS go on, the record is whole,
// and the interrupted program is not ended.
TEST(KepcapOnPc, CtrlBreakDuringTheWriteIsIgnored) {
    CapPc pc;
    ASSERT_EQ(pc.kepcap().exit_type, 3);
    emu::RunResult r =
        capdraw_with_keys(pc, "B1 M3 D0 K P SKEP.SCN B0", {[](emu::Machine& m) { m.keyboard().press_ctrl_break(); }});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(r.out, "^C\r\n4000\r\n") << "DOS echoes the ^C it found during the write";
    EXPECT_EQ(pc.file(), screens({0}));
}

}  // namespace
