// Our real-mode runtime: start-up, the exit chain and run-time errors, the
// command tail, and the interrupt vectors the program takes over.
#pragma once
#include "rt/shared_constant.h"

// How many vectors the start-up code records (kStartupVectorNumbers).
SHARED_CONSTANT(unsigned, kStartupVectorCount, 19)

#ifndef __ASSEMBLER__
#include "rt/farptr.h"

extern "C" {
// Segment of this program's PSP (set by the start-up code).
extern uint16_t rt_psp_segment;

// The program's entry point, called by the start-up code. Its return value
// becomes the exit code.
int main();

// The exit routine: registered once, it runs on every later end of the
// program (normal end, run-time error, Ctrl-Break, Ctrl-C), exactly once.
typedef void (*ExitRoutine)();
void rt_set_exit_routine(ExitRoutine r);

// Ends the program: runs the exit routine, puts back the interrupt vectors
// taken at start-up and terminates with `code`.
[[noreturn]] void rt_halt(uint8_t code);

// Ends the program with a run-time error: runs the exit routine, puts back
// the vectors, writes "Runtime error <code> at SSSS:OOOO." on standard
// output, and terminates with `code` as exit code. `addr` is the offset of
// the code that failed.
[[noreturn]] void rt_run_error(uint16_t code, uint16_t addr);

// Sets every vector recorded at start-up back to its recorded value.
void rt_restore_vectors();

// Ctrl-C through DOS: ends the program with exit code 255.
[[noreturn]] void rt_ctrl_c(uint8_t code);

// Steps that must not be cut apart by a Ctrl-C (an erase and the rename
// that puts a file back under the erased name). From rt_hold_ctrl_c() on,
// a Ctrl-C that DOS reports is only noted, and DOS goes on with the call
// it was making; rt_release_ctrl_c() then ends the program as that Ctrl-C
// would have (exit routine, exit code 255), or returns when none came.
void rt_hold_ctrl_c();
void rt_release_ctrl_c();

// Pending critical error: bit 15 set by the int 24h handler, device error
// code in the low byte.
extern volatile uint16_t rt_critical_code;

// Turns the error code of a failed DOS call into our error number: a call
// failed by our critical-error handler (83) becomes 150 + the device's code.
uint16_t rt_dos_error(uint16_t ax);

// The vectors the start-up code records before it changes any, in order:
// 00h, 02h, 1Bh, 21h, 23h, 24h, 34h-3Fh, 75h (the table is in rt/crt0.S).
extern const uint8_t kStartupVectorNumbers[kStartupVectorCount];

// The value vector n had when the program started (n must be one of
// kStartupVectorNumbers).
FarPtr rt_startup_vector(uint8_t n);

// Command tail: arguments are maximal runs of bytes above 20h.
unsigned rt_arg_count();
// Copies argument i (from 0) with a terminating NUL into buf (room for
// size bytes, NUL included). Returns the argument's full length; a longer
// argument than fits is cut at size - 1 bytes.
unsigned rt_arg(unsigned i, char *buf, unsigned size);
}

// Far address of a routine of this program.
static inline FarPtr rt_far_address(const void *fn)
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    FarPtr p;
    p.off = (uint16_t)(uintptr_t)fn;
    p.seg = cs;
    return p;
}
#endif
