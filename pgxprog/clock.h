// Waits on the PC's interval timer, channel 0, as the driver times itself:
// port 40h is only read, always the low byte and then the high byte, so the
// read phase that PGX21 lines up at every SETPIN on VCC stays right for it
// and for us. Nothing is latched or programmed, no interrupt is taken.
//
// The BIOS runs channel 0 with reload 65,536 at 1,193,182 Hz in mode 3
// (the count falls by 2 per input clock and is always even) or mode 2 (by
// 1). ClockStart() tells the two apart by looking for an odd count; until
// it has seen one it assumes mode 3, the faster count, so that no wait is
// ever shorter than asked.
//
// Every wait counts the fall of the low byte between consecutive reads. A
// read delayed by an interrupt handler for more than 255 counts loses whole
// turns of the low byte: the wait then lasts longer, never shorter.
#pragma once
#include <stdint.h>

// Finds the timer's mode. Call after the driver's phase sync (SETPIN VCC).
void ClockStart();
// Counts per input clock: 2 (mode 3) or 1 (mode 2).
extern uint8_t ClockStep;

// A moment: the low byte of the count.
typedef uint8_t Stamp;
Stamp ClockStamp();

// The counts in which at least `ns` nanoseconds have certainly passed
// (one input clock of read uncertainty included), for waits below 100 us.
uint8_t ClockCountsNs(uint16_t ns);

// Waits until the count has fallen by `counts` (at most 255) since `since`.
void ClockWaitSince(Stamp since, uint8_t counts);

// Waits at least `us` microseconds from now (up to 200,000).
void ClockWaitUs(uint32_t us);

// Elapsed time for time-outs: counts since ClockLapStart(), coarse (the
// high byte helps across long gaps between reads).
void ClockLapStart();
uint32_t ClockLapUs();
