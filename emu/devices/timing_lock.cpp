#include "emu/devices/timing_lock.h"

#include <errno.h>
#include <time.h>

namespace emu {

namespace {
// A sleep ends up to the timer slack late; the last stretch is spun.
constexpr int64_t kSpin = 200 * 1000;
}  // namespace

int64_t WallNanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void wait_until_wall(int64_t wall) {
    int64_t now = WallNanos();
    if (wall - now > kSpin) {
        int64_t until = wall - kSpin;
        timespec ts{time_t(until / 1000000000), long(until % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (WallNanos() < wall) {
    }
}

void TimingLock::start(Picos v, int64_t wall) {
    virtual0_ = v;
    wall0_ = wall;
    offset_ = 0;
    started_ = true;
}

int64_t TimingLock::due(Picos v) const {
    // Virtual time before the start (never, with a monotonic clock) is due
    // at the start.
    Picos since = v > virtual0_ ? v - virtual0_ : 0;
    return wall0_ + int64_t((since + 999) / 1000) + offset_;
}

int64_t TimingLock::wait(Picos v, int64_t not_before) {
    int64_t now = WallNanos();
    if (!on_) {
        if (not_before > now) {
            wait_until_wall(not_before);
            now = WallNanos();
        }
        return now;
    }
    if (!started_)
        start(v, now);
    int64_t at = due(v);
    if (not_before > at)
        at = not_before;
    if (at > now) {
        if (at - now > longest_wait_)
            longest_wait_ = at - now;
        wait_until_wall(at);
        now = WallNanos();
    }
    return now;
}

void TimingLock::done(Picos v, int64_t end) {
    if (!on_)
        return;
    if (!started_)
        start(v, end);
    int64_t late = end - due(v);
    if (late > 0)
        offset_ += late;
}

}  // namespace emu
