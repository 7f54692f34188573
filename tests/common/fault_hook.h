// The int 21h fault hook (fault_hook.S): its data block and the values
// that arm it. Shared by the hook's assembly, KEYFEED (DOS) and the
// emulated PC's tests (host).
#pragma once

// Offset of the int 21h entry point: the data block comes first.
#define FAULT_HOOK_ENTRY 12

// What a hit does (kind).
#define FAULT_FAIL        1  // CF set and the error code in AX; DOS is not called
#define FAULT_SHORT_WRITE 2  // CX halved: a disk with room for half the bytes
#define FAULT_CTRL_BREAK  3  // Ctrl-Break (int 1Bh) as the call begins, then the call
#define FAULT_CRITICAL    4  // a critical error on drive C: (int 24h); "fail" ends the call with 83
#define FAULT_CTRL_C      5  // Ctrl-C found as the call begins (int 23h), then the call

// Which calls are hit (mode bits).
#define FAULT_EVERY    0x01  // every matching call; without it only the next, which disarms
#define FAULT_MATCH_AL 0x02  // AL must match as well as AH

#ifndef __ASSEMBLER__
#include <stdint.h>

namespace faulthook {

enum Kind : uint8_t {
    kNone = 0,
    kFail = FAULT_FAIL,
    kShortWrite = FAULT_SHORT_WRITE,
    kCtrlBreak = FAULT_CTRL_BREAK,
    kCritical = FAULT_CRITICAL,
    kCtrlC = FAULT_CTRL_C,
};

enum Mode : uint8_t { kNext = 0, kEvery = FAULT_EVERY, kMatchAl = FAULT_MATCH_AL };

// The data block at the hook's start, in the order fault_hook.S lays it out.
struct Block {
    uint16_t old_off, old_seg;  // int 21h as it was: every call not hit goes on there
    uint8_t kind;               // Kind; kNone: nothing is armed
    uint8_t ah;                 // the function of the calls to hit
    uint16_t code;              // DOS error code (kFail) or device error code (kCritical)
    uint8_t al;                 // with kMatchAl: AL of the calls to hit
    uint8_t mode;               // Mode bits
    uint8_t pass;               // nonzero: every call goes through untouched
    uint8_t reserved;
};
static_assert(sizeof(Block) == FAULT_HOOK_ENTRY, "the hook's code starts right after its data block");

}  // namespace faulthook
#endif
