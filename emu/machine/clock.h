// Virtual time of the emulated PC: the instruction count, the time in
// picoseconds, and the budget of the current run.
//
// Every executed instruction costs the profile's instr_ps (step()); each
// element of a REP string instruction counts as one, plus one for the REP
// itself. Every byte-wide port access costs the profile's io_ps, and BIOS
// work adds its own cost (add()). The machine looks at its events (timer
// ticks, pending interrupts, the end of the budget) only when step() says
// one is due, so the per-instruction path is one add and two compares.
#pragma once
#include <algorithm>
#include <cstdint>

#include "emu/machine/io_device.h"

namespace emu {

// How far a run may go before it counts as hung. Zero means no limit.
struct Limits {
    uint64_t max_instructions = 2000000000ull;
    Picos max_time = 0;
};

class Clock {
public:
    static constexpr Picos kNever = ~Picos(0);

    explicit Clock(Picos instr_ps) : instr_ps_(instr_ps) {}

    Picos now() const { return now_; }
    uint64_t instructions() const { return count_; }
    void add(Picos ps) { now_ += ps; }
    void advance_to(Picos t) { now_ = std::max(now_, t); }

    // Counts one instruction; true when an event or the end of the budget is due.
    bool step() {
        ++count_;
        now_ += instr_ps_;
        return now_ >= next_event_ || count_ >= stop_count_;
    }
    // Takes back the instruction that step() counted but that did not run.
    void unstep() {
        --count_;
        now_ -= instr_ps_;
    }

    // The budget of a run, counted from now.
    void start_budget(const Limits& l) {
        stop_count_ = l.max_instructions ? count_ + l.max_instructions : ~uint64_t(0);
        stop_time_ = l.max_time ? now_ + l.max_time : kNever;
    }
    bool over_budget() const { return count_ > stop_count_ || now_ > stop_time_; }
    Picos deadline() const { return stop_time_; }

    // The next moment an event is due: `at`, or the deadline if earlier.
    void schedule(Picos at) { next_event_ = std::min(at, stop_time_); }
    // An event is due at once (an interrupt request came from the host).
    void event_now() { next_event_ = 0; }

private:
    uint64_t count_ = 0;
    Picos now_ = 0;
    Picos instr_ps_;
    Picos next_event_ = kNever;
    uint64_t stop_count_ = ~uint64_t(0);
    Picos stop_time_ = kNever;
};

}  // namespace emu
