// BitWait: the settling time after every change of the programmer's lines.
// It is expanded in place at each use, with no call, so that the clock-high
// phase of a bit costs nothing but the wait itself and the pin procedures
// stay within their few bytes of the caller's stack.
#pragma once
#include "driver/port/timer.h"

// Waits until the low byte of the count has fallen by at least 18 counts
// (and ends at the first poll that sees it; at most 145 counts when polls
// are not held up). The target is 17 below the first reading, computed as
// + EFh; a poll bound ends the wait if the timer has stopped. Leaves the
// interrupt flag alone.
static inline __attribute__((always_inline)) void BitWait()
{
    uint8_t target = (uint8_t)(PitReadLow() + 0xEF);
    uint32_t polls = kPitPollLimit;
    while ((uint8_t)(PitReadLow() - target) < 0x80 && --polls != 0) {
    }
}
