// DOS services for resident programs: DOS's busy flags, the current
// process as a resident program switches it, and releasing memory blocks.
// Plain values in and out, never pointers, like rt/dos.h.
#pragma once
#include <stdint.h>
#include "rt/dos.h"

// The InDOS flag (function 34h): non-zero while DOS is inside a call. The
// critical-error flag is the byte before it (DOS 3 and later): non-zero
// while DOS is inside an interrupt-24h call.
static inline FarPtr dos_indos_address() { return dos_far_result(0x3400); }

// DOS's current process (function 51h), the form a resident program may
// call while DOS is busy; dos_set_psp (function 50h) is its counterpart.
static inline uint16_t dos_current_psp()
{
    uint16_t seg;
    asm volatile("int $0x21" : "=b"(seg) : "a"((uint16_t)0x5100) : "memory", "cc");
    return seg;
}

// Releases the memory block that starts at seg (function 49h). Returns 0
// or DOS's error code.
static inline uint16_t dos_free_block(uint16_t seg)
{
    uint16_t ax = 0x4900;
    uint8_t cf;
    asm volatile("pushw %%es\n\t"
                 "movw %w2, %%es\n\t"
                 "int $0x21\n\t"
                 "setc %1\n\t"
                 "popw %%es"
                 : "+a"(ax), "=qm"(cf)
                 : "r"(seg)
                 : "memory", "cc");
    return cf ? ax : 0;
}
