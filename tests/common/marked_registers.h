// Caller registers for a contract test: every byte distinct, upper halves
// included, so that a register the code under test loses, swaps or cuts
// to 16 bits shows when it comes back. The low halves of EAX and ESP are
// 0: AX is the request the test puts in, SP the client stack's top the
// call sets. Segment registers hold values no real caller's data is at.
#pragma once
#include <cstdint>

#include "emu/machine/cpu.h"

namespace common_test {

inline emu::Regs marked_registers(uint32_t eflags = 0x0202) {
    emu::Regs r;
    r.eax = 0xA1B20000;
    r.ebx = 0xB3C4D5E6;
    r.ecx = 0xC7D8E9FA;
    r.edx = 0xD1E2F304;
    r.esi = 0xE5F61357;
    r.edi = 0xF7081929;
    r.ebp = 0x1A2B3C4D;
    r.esp = 0x5E6F0000;
    r.ds = 0x2468;
    r.es = 0x369C;
    r.fs = 0x48AD;
    r.gs = 0x5ABE;
    r.eflags = eflags;
    return r;
}

}  // namespace common_test
