// The encodings Unicorn cannot take (emu/machine/decode.h) stop the
// processor as an invalid opcode does, naming the instruction and its
// address, and the machine goes on running the next program; the
// instruction lengths the stop relies on to find the instruction.
#include <gtest/gtest.h>

#include <cstdlib>

#include "emu/machine/decode.h"
#include "emu/machine/machine.h"

using emu::Machine;
using emu::StopReason;

namespace {

std::string bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(CpuStops, InstructionsTheEmulatorCannotTakeStopTheProgram) {
    struct Case {
        std::string code;
        const char* error;  // "" for a program that ends normally (int 20h)
    } cases[] = {
        {bytes({0xFF, 0xEB}), "invalid instruction FF EB (JMP FAR with a register operand) at 0157:0100"},
        {bytes({0x40, 0x40, 0x66, 0xFF, 0xD8}),
         "invalid instruction 66 FF D8 (CALL FAR with a register operand) at 0157:0102"},
        {bytes({0x2E, 0x26, 0xFF, 0xEF}),
         "invalid instruction 2E 26 FF EF (JMP FAR with a register operand) at 0157:0100"},
        {bytes({0xF3, 0xF0, 0xA6}), "invalid instruction F3 F0 A6 (LOCK CMPS) at 0157:0100"},
        {bytes({0x90, 0xF0, 0xA7}), "invalid instruction F0 A7 (LOCK CMPS) at 0157:0101"},
        // Unicorn dies of SIGSEGV on the first, which enables a breakpoint.
        {bytes({0x66, 0xB8, 0x01, 0, 0, 0, 0x0F, 0x23, 0xF8}),
         "invalid instruction 0F 23 F8 (MOV to a debug register) at 0157:0106"},
        {bytes({0x0F, 0x23, 0xC0}), "invalid instruction 0F 23 C0 (MOV to a debug register) at 0157:0100"},
        // Their neighbours run: JMP AX, a far JMP through memory, F3 CMPSB.
        {bytes({0xB8, 0x05, 0x01, 0xFF, 0xE0, 0xCD, 0x20}), ""},
        {bytes({0xFF, 0x2E, 0x08, 0x01, 0xCD, 0x20, 0x90, 0x90, 0x04, 0x01, 0x57, 0x01}), ""},
        {bytes({0x31, 0xC9, 0xF3, 0xA6, 0xCD, 0x20}), ""},
        // LES, LSS and LEA with a register operand: Unicorn's own invalid opcode.
        {bytes({0xC4, 0xC0}), "Invalid instruction (UC_ERR_INSN_INVALID) at 0157:0100"},
        {bytes({0x0F, 0xB2, 0xC0}), "Invalid instruction (UC_ERR_INSN_INVALID) at 0157:0100"},
        {bytes({0x8D, 0xC0}), "Invalid instruction (UC_ERR_INSN_INVALID) at 0157:0100"},
    };
    Machine m;
    m.drives().write_file("OK.COM", bytes({0xB8, 0x07, 0x4C, 0xCD, 0x21}));
    for (const Case& c : cases) {
        m.drives().write_file("P.COM", c.code);
        emu::RunResult r = m.run("P.COM");
        if (!*c.error) {
            EXPECT_EQ(r.reason, StopReason::Exited) << r.error;
        } else {
            EXPECT_EQ(r.reason, StopReason::Error) << c.error;
            EXPECT_EQ(r.error, c.error);
        }
        r = m.run("OK.COM");
        EXPECT_EQ(r.reason, StopReason::Exited) << "after " << c.error << ": " << r.error;
        EXPECT_EQ(r.exit_code, 7);
    }
}

// Each abort caught costs Unicorn's engine a nesting level, 64 in all: the
// machine renews its engine, and runs on after many more stops than that.
TEST(CpuStops, ManyStopsInOneMachine) {
    Machine m;
    m.drives().write_file("JMPF.COM", bytes({0x40, 0xFF, 0xEB}));
    m.drives().write_file("OK.COM", bytes({0xB8, 0x07, 0x4C, 0xCD, 0x21}));
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(m.run("JMPF.COM").reason, StopReason::Error) << i;
        emu::RunResult r = m.run("OK.COM");
        ASSERT_EQ(r.reason, StopReason::Exited) << i << ": " << r.error;
    }
}

TEST(CpuStops, InstructionLengths) {
    struct Case {
        std::string code;
        size_t length;
    } cases[] = {
        {bytes({0x90}), 1},
        {bytes({0xB8, 1, 2}), 3},
        {bytes({0x66, 0xB8, 1, 2, 3, 4}), 6},
        {bytes({0x8B, 0x46, 0x02}), 3},                    // mov ax, [bp+2]
        {bytes({0x8B, 0x06, 0x34, 0x12}), 4},              // mov ax, [1234h]
        {bytes({0x67, 0x8B, 0x04, 0x24}), 4},              // mov ax, [esp]
        {bytes({0x67, 0x8B, 0x05, 1, 2, 3, 4}), 7},        // mov ax, [disp32]
        {bytes({0x67, 0x8B, 0x44, 0x24, 0x08}), 5},        // mov ax, [esp+8]
        {bytes({0x67, 0x8B, 0x04, 0x25, 1, 2, 3, 4}), 8},  // SIB without base
        {bytes({0xC7, 0x06, 0x34, 0x12, 0x78, 0x56}), 6},  // mov word [1234h], 5678h
        {bytes({0xF6, 0xC0, 0x01}), 3},                    // test al, 1
        {bytes({0xF6, 0xD0}), 2},                          // not al
        {bytes({0xF7, 0xC0, 1, 2}), 4},                    // test ax, 201h
        {bytes({0x9A, 1, 2, 3, 4}), 5},                    // call far ptr
        {bytes({0xC8, 8, 0, 0}), 4},                       // enter
        {bytes({0xA1, 0x34, 0x12}), 3},                    // mov ax, [moffs]
        {bytes({0x0F, 0x84, 1, 2}), 4},                    // jz near
        {bytes({0x0F, 0xBA, 0xE0, 3}), 4},                 // bt ax, 3
        {bytes({0x0F, 0xA2}), 2},                          // cpuid
        {bytes({0x26, 0xF3, 0xA4}), 3},                    // es rep movsb
        {bytes({0xD9, 0x46, 0x04}), 3},                    // fld dword [bp+4]
        {bytes({0x2E, 0x26, 0xFF, 0xEF}), 4},
    };
    for (const Case& c : cases) {
        auto* p = reinterpret_cast<const uint8_t*>(c.code.data());
        EXPECT_EQ(emu::decode(p, c.code.size()).length, c.length) << c.code.size() << " bytes";
    }
}

// Only Unicorn's abort is taken for the processor's stop: an abort in the
// machine's own code under the engine (here a key-wait hook, called from
// the keyboard service) still ends the process.
TEST(CpuStopsDeathTest, AnAbortInTheMachinesOwnCodeIsNotCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Machine m;
            m.on_key_wait([](Machine&) -> bool { std::abort(); });
            m.drives().write_file("KEY.COM", bytes({0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x20}));  // int 16h: a key
            m.run("KEY.COM");
        },
        "");
}
