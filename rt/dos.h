// MS-DOS services (int 21h). Each wrapper is inline assembly that takes
// and returns plain values, never pointers to the stack, so that it also
// works inside code that runs on another program's stack.
#pragma once
#include <stdint.h>
#include "rt/farptr.h"

// Result of a DOS call: CF clear, or the error code DOS returned.
struct DosResult {
    uint16_t ax;  // AX on return (the value, or the error code)
    bool failed;  // carry flag
};

// An int 21h function that returns a far address in ES:BX; our ES (= DS)
// is kept.
static inline FarPtr dos_far_result(uint16_t ax)
{
    uint16_t seg, off;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %0\n\t"
                 "popw %%es"
                 : "=r"(seg), "=b"(off)
                 : "a"(ax)
                 : "memory", "cc");
    FarPtr p;
    p.off = off;
    p.seg = seg;
    return p;
}

static inline FarPtr dos_get_vector(uint8_t n) { return dos_far_result((uint16_t)(0x3500 | n)); }

static inline void dos_set_vector(uint8_t n, FarPtr v)
{
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"((uint16_t)(0x2500 | n)), "r"(v.seg), "d"(v.off)
                 : "memory", "cc");
}

// Write n bytes at DS:buf to a handle.
static inline DosResult dos_write(uint16_t handle, const void *buf, uint16_t n)
{
    uint16_t ax;
    uint8_t cf;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "=a"(ax), "=qm"(cf)
                 : "a"((uint16_t)0x4000), "b"(handle), "c"(n), "d"((uint16_t)(uintptr_t)buf)
                 : "memory", "cc");
    DosResult r;
    r.ax = ax;
    r.failed = cf;
    return r;
}

// Set DOS's current process (function 50h).
static inline void dos_set_psp(uint16_t seg)
{
    asm volatile("int $0x21" : : "a"((uint16_t)0x5000), "b"(seg) : "memory", "cc");
}

static inline uint16_t dos_get_psp()
{
    uint16_t seg;
    asm volatile("int $0x21" : "=b"(seg) : "a"((uint16_t)0x6200) : "memory", "cc");
    return seg;
}

[[noreturn]] static inline void dos_terminate(uint8_t code)
{
    asm volatile("int $0x21" : : "a"((uint16_t)(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// Terminate and stay resident, keeping `paragraphs` from the PSP on.
[[noreturn]] static inline void dos_keep(uint8_t code, uint16_t paragraphs)
{
    asm volatile("int $0x21" : : "a"((uint16_t)(0x3100 | code)), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}
