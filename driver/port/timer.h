// Busy-waits on interval-timer channel 0, read at port 40h. Included by
// C++ and by line.S, which implements them.
//
// The timer is never programmed or latched: the waits rely on the BIOS
// setting (low byte then high byte, reload 65,536, mode 3 or 2) and read the
// live count in low/high pairs, so the byte flip-flop keeps its phase. Only
// the low byte is compared, by the sign of an 8-bit difference, which works
// the same across its wrap.
#pragma once
#include "rt/pc.h"

// Every poll loop is bounded, so that a channel 0 that does not count (or a
// UART whose transmitter never empties) cannot hang the machine, possibly
// with interrupts disabled. The bounds are far above what a counting timer
// ever needs, even with a lost read phase (waits 256 times as long) and a
// port read as fast as 0.1 us: they are never reached on a working PC.
//
// Polls (low/high read pairs) per BitWait and per PitDelay unit. A unit
// with a lost read phase lasts at most 248 * 256 counts, 53 ms in mode 2,
// that is 530,000 polls at 0.1 us; on an ISA bus the bound is about 2 s.
SHARED_CONSTANT(uint32_t, kPitPollLimit, 0x100000)
// Passes of PitPhaseSync (5 reads each). A counting timer needs one or two.
SHARED_CONSTANT(uint16_t, kPitSyncPassLimit, 0xFFFF)

#ifndef __ASSEMBLER__
extern "C" {
// Lines up the read flip-flop so that the next read of port 40h returns the
// low byte. Runs with interrupts disabled and returns with them enabled.
// Returns false when kPitSyncPassLimit passes could not tell the two
// bytes apart: channel 0 is not counting and no wait can be timed.
bool PitPhaseSync();

// Waits `units` units of 120 counts (0 means 65,536 units): ends at the
// first poll at which the low byte has fallen by at least 120 * units + 1.
// Each target lies 120 counts below the previous target, not below the
// reading that ended the previous unit, so late polls do not add up. A
// unit whose poll bound is reached ends the whole wait: the timer has
// stopped. Leaves the interrupt flag alone.
void PitDelay(uint16_t units);

// The settling time after every change of the programmer's lines: waits
// until the low byte of the count has fallen by at least 18 counts (and
// ends at the first poll that sees it; at most 145 counts when polls are
// not held up). The target is 17 below the first reading, computed as
// + EFh; a poll bound ends the wait if the timer has stopped. Leaves the
// interrupt flag alone.
void BitWait();
}
#endif
