// The length of a real-mode x86 instruction, and the encodings Unicorn
// 2.0.1 (Debian's) cannot take, which the Machine stops on as a processor
// stops on an invalid opcode instead of letting the emulator die.
//
// Found with emu_probe_translate (every 2-byte sequence, every 0F xx yy,
// each of the 11 prefixes before every opcode with a register ModRM byte:
// 311,296 cases, one engine per run of cases):
//  - JMP FAR and CALL FAR with a register operand (FF /5, FF /3 with mod
//    11: FF D8..DF, FF E8..EF), after any prefixes: Unicorn aborts ("tcg
//    fatal error", SIGABRT) while it translates the block that holds one,
//    before any hook runs.
//  - CMPS with a LOCK prefix (F0 A6, F0 A7, also after other prefixes):
//    the same abort.
//  - MOV to a debug register (0F 23) that enables an instruction
//    breakpoint in DR7 (or DR5, its alias): Unicorn dies of SIGSEGV when
//    it executes it. The debug registers are not modelled: every MOV to
//    one stops the processor.
// LES, LDS, LSS, LFS, LGS, LEA and BOUND with register operands, and the
// other register forms of memory-only instructions, are taken: Unicorn
// raises an invalid opcode for them, as a 386 does.
#pragma once
#include <cstddef>
#include <cstdint>

namespace emu {

struct Insn {
    size_t length = 0;          // bytes, prefixes included (at most 15)
    const char* bad = nullptr;  // what the emulator cannot run, or none
    bool runtime = false;       // `bad` harms only when it runs (MOV to DRn)
};

// Decodes the instruction at p (with `avail` bytes readable there) in the
// processor's real mode: 16-bit operands and addresses unless 66h/67h say
// otherwise.
Insn decode(const uint8_t* p, size_t avail);

// How the per-instruction hook sees a byte: 1 a prefix, 2 the two-byte
// escape 0Fh, 0 anything else.
extern const uint8_t kRunKind[256];

// Whether the instruction at p harms when it runs (MOV to a debug
// register: prefixes, then 0F 23). p has at least 16 bytes readable.
inline bool harms_at_run(const uint8_t* p) {
    if (!kRunKind[p[0]])
        return false;
    size_t i = 0;
    while (kRunKind[p[i]] == 1 && i < 14)
        i++;
    return kRunKind[p[i]] == 2 && p[i + 1] == 0x23;
}

}  // namespace emu
