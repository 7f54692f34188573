// Resident programs: the runtime's step into residence, and the DOS
// services of DOS's busy flags, the current process as a resident program
// switches it, and releasing memory blocks. The services take plain values
// in and out, never pointers, like rt/dos.h, and are inline: a resident
// part may use them.
#pragma once
#include <stdint.h>
#include "rt/dos.h"

extern "C" {
// The runtime's part of going resident, which the transient copy calls
// before it hooks its first vector and stays resident. The runtime's
// handlers of 00h (divide error) and 3Fh (overlays), and the vector 1Bh
// (Ctrl-Break) that the console may have taken, go back to their start-up
// values: DOS does not put them back when a program stays resident, and
// they would end whatever program runs then. Interrupt 23h then leads to
// `ignore_ctrl_c`, an IRET of the program's own: from the first hook on, a
// Ctrl-C must not end the program, as DOS would free the memory the hooked
// vectors lead to. DOS puts the caller's interrupt 23h back itself when
// the program stays resident.
void tsr_prepare(void (*ignore_ctrl_c)());
}

// The InDOS flag (function 34h): non-zero while DOS is inside a call. The
// critical-error flag is the byte before it (DOS 3 and later): non-zero
// while DOS is inside an interrupt-24h call.
static inline FarPtr dos_indos_address() { return dos_far_result(dosfn::kInDosAddress); }

// DOS's current process (function 51h), the form a resident program may
// call while DOS is busy; dos_set_psp (function 50h) is its counterpart.
static inline uint16_t dos_current_psp()
{
    uint16_t seg;
    asm volatile("int $0x21" : "=b"(seg) : "a"(dos_ax(dosfn::kCurrentPsp)) : "memory", "cc");
    return seg;
}

// Releases the memory block that starts at seg (function 49h). Returns 0
// or DOS's error code.
static inline uint16_t dos_free_block(uint16_t seg)
{
    uint16_t ax = dos_ax(dosfn::kFreeBlock);
    bool failed;
    asm volatile("pushw %%es\n\t"
                 "movw %w2, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax), "=@ccc"(failed)
                 : "r"(seg)
                 : "memory");
    return failed ? ax : 0;
}
