// Busy-waits on interval-timer channel 0, read at port 40h.
//
// The timer is never programmed or latched: the waits rely on the BIOS
// setting (low byte then high byte, reload 65,536, mode 3 or 2) and read the
// live count in low/high pairs, so the byte flip-flop keeps its phase. Only
// the low byte is compared, by the sign of an 8-bit difference, which works
// the same across its wrap.
#pragma once
#include <stdint.h>
#include "rt/ports.h"

constexpr uint16_t kPitChannel0 = 0x40;

// Every poll loop is bounded, so that a channel 0 that does not count (or a
// UART whose transmitter never empties) cannot hang the machine, possibly
// with interrupts disabled. The bounds are far above what a counting timer
// ever needs, even with a lost read phase (waits 256 times as long) and a
// port read as fast as 0.1 us: they are never reached on a working PC.
//
// Polls (low/high read pairs) per BitWait and per PitDelay unit. A unit
// with a lost read phase lasts at most 248 * 256 counts, 53 ms in mode 2,
// that is 530,000 polls at 0.1 us; on an ISA bus the bound is about 2 s.
constexpr uint32_t kPitPollLimit = 0x100000;
// Passes of PitPhaseSync (5 reads each). A counting timer needs one or two.
constexpr uint16_t kPitSyncPassLimit = 0xFFFF;

// The low byte of the count; the high byte is read too, only to keep the
// reads in pairs.
static inline __attribute__((always_inline)) uint8_t PitReadLow()
{
    uint8_t low = inb(kPitChannel0);
    (void)inb(kPitChannel0);
    return low;
}

// The port layer expands PitPhaseSync and PitDelay in place, so that each
// of its routines is a leaf and a pin procedure stays within its few bytes
// of the client's stack; the routines at the end are the same code.

// Lines up the read flip-flop so that the next read of port 40h returns the
// low byte. Runs with interrupts disabled and returns with them enabled.
// Returns false when kPitSyncPassLimit passes could not tell the two
// bytes apart: channel 0 is not counting and no wait can be timed.
static inline __attribute__((always_inline)) bool PitPhaseSyncInPlace()
{
    cli();
    uint16_t passes = kPitSyncPassLimit;
    do {
        // r2/r4 and r3/r5 are the same byte of the count two reads apart.
        // The low byte falls by several counts in that time and the high
        // byte by at most one, so d2 < d1 means r2 and r4 were low bytes and
        // the read after r5 returns a low byte again. An odd number of reads
        // per pass lets a failed pass try the other phase next.
        (void)inb(kPitChannel0);
        uint8_t r2 = inb(kPitChannel0);
        uint8_t r3 = inb(kPitChannel0);
        uint8_t r4 = inb(kPitChannel0);
        uint8_t r5 = inb(kPitChannel0);
        uint8_t d1 = (uint8_t)(r2 - r4);
        uint8_t d2 = (uint8_t)(r3 - r5);
        if (d2 < d1) {
            sti();
            return true;
        }
    } while (--passes != 0);
    sti();
    return false;
}

// Waits `units` units of 120 counts (0 means 65,536 units): ends at the
// first poll at which the low byte has fallen by at least 120 * units + 1.
// A unit whose poll bound is reached ends the whole wait: the timer has
// stopped. Leaves the interrupt flag alone.
static inline __attribute__((always_inline)) void PitDelayInPlace(uint16_t units)
{
    // Each target lies 120 counts below the previous target, not below the
    // reading that ended the previous unit, so late polls do not add up.
    uint8_t target = PitReadLow();
    do {
        target = (uint8_t)(target - 120);
        uint32_t polls = kPitPollLimit;
        while ((uint8_t)(PitReadLow() - target) < 0x80) {
            if (--polls == 0)
                return;
        }
    } while (--units != 0);
}

extern "C" {
bool PitPhaseSync();            // PitPhaseSyncInPlace as a routine
void PitDelay(uint16_t units);  // PitDelayInPlace as a routine
}
