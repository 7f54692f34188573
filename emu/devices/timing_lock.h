// The lock between the emulated PC's virtual time and the wall clock, for
// a device outside the PC that must see the program's timing (a serial
// port on the host, host_serial.h).
//
// An operation at virtual time v is due at the wall-clock time
//
//     due(v) = wall0 + (v - virtual0) + offset
//
// and starts no earlier than that: wait() sleeps, then busy-waits the last
// stretch, until it comes. When an operation ends (done()), its end is
// taken as the moment it took effect, and the offset grows so that the
// next operation's due time lies at least their virtual gap after it:
//
//     offset = max(offset, end - wall0 - (v - virtual0))
//
// So the wall-clock gap between two operations is never shorter than
// their gap in virtual time, however slow a call was or however long the
// process was preempted; the host falling behind makes the offset grow, and
// it never shrinks again. What is not kept: an upper bound. Operations
// come late by the offset, and the gaps after a slow call are longer than
// the program asked for (a minimum time is kept, a maximum is not).
//
// Off (a test aid): operations go at once and the offset stays 0.
#pragma once
#include <cstdint>

#include "emu/machine/io_device.h"

namespace emu {

// CLOCK_MONOTONIC in nanoseconds.
int64_t WallNanos();

class TimingLock {
public:
    explicit TimingLock(bool on = true) : on_(on) {}

    bool on() const { return on_; }
    // Virtual time `v` is wall-clock time `wall` (offset 0). Before the
    // first start() the first operation starts the lock at its own time.
    void start(Picos v, int64_t wall);
    bool started() const { return started_; }

    // The wall-clock time an operation at `v` is due.
    int64_t due(Picos v) const;
    // Waits until the operation at `v` may start, and no earlier than
    // `not_before` (wall clock, 0: no such bound). Returns the wall-clock
    // time it starts at.
    int64_t wait(Picos v, int64_t not_before = 0);
    // The operation at `v` has taken effect by wall-clock time `end`.
    void done(Picos v, int64_t end);

    int64_t offset() const { return offset_; }
    // The longest wait() that was spent waiting, for the figures.
    int64_t longest_wait() const { return longest_wait_; }

private:
    bool on_;
    bool started_ = false;
    Picos virtual0_ = 0;
    int64_t wall0_ = 0;
    int64_t offset_ = 0;
    int64_t longest_wait_ = 0;
};

// Sleeps, then spins, until CLOCK_MONOTONIC reaches `wall`.
void wait_until_wall(int64_t wall);

}  // namespace emu
