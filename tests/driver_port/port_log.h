// Reading the port log of a call: the timer polls, the UART accesses, and
// the waits the polls make up, measured in timer clocks and counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/devices/pit.h"
#include "emu/devices/timebase.h"
#include "emu/machine/port_bus.h"

namespace driver_port_test {

// One poll of the timer: the low byte and the time it was read; the high
// byte read after it is only there to keep the read phase.
struct Poll {
    emu::Picos time;
    uint8_t low;
    size_t index;  // of the low byte's read in the log
};

// The reads of port 40h between log entries `from` and `to`, taken as
// low/high pairs (the first read being a low byte).
inline std::vector<Poll> timer_polls(const std::vector<emu::PortAccess>& log, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<Poll> polls;
    bool low = true;
    for (size_t i = from; i < log.size() && i < to; i++) {
        const emu::PortAccess& a = log[i];
        if (a.out || a.port != 0x40)
            continue;
        if (low)
            polls.push_back({a.time, a.value, i});
        low = !low;
    }
    return polls;
}

// Accesses to ports other than the timer's.
inline std::vector<emu::PortAccess> non_timer(const std::vector<emu::PortAccess>& log) {
    std::vector<emu::PortAccess> out;
    for (const emu::PortAccess& a : log)
        if (a.port != 0x40)
            out.push_back(a);
    return out;
}

inline size_t count_reads(const std::vector<emu::PortAccess>& log, uint16_t port) {
    size_t n = 0;
    for (const emu::PortAccess& a : log)
        n += !a.out && a.port == port;
    return n;
}

// Timer input clocks that elapsed between two instants.
inline uint64_t clocks_between(emu::Picos t0, emu::Picos t1) { return emu::PitClocksAt(t1) - emu::PitClocksAt(t0); }

// How far the count fell between two instants, without the wrap: 2 counts
// a clock in mode 3, 1 in mode 2 (reload 65,536).
inline uint64_t fall_between(int mode, emu::Picos t0, emu::Picos t1) {
    return (mode == 3 ? 2 : 1) * clocks_between(t0, t1);
}

// The wait algorithms' test: the low byte is past `target` when the 8-bit
// difference is negative.
inline bool past(uint8_t low, uint8_t target) { return uint8_t(low - target) & 0x80; }

// A run of polls that one wait made: [first, last] in the poll list.
struct Wait {
    size_t first, last;
};

// Splits polls into consecutive BitWaits as the driver makes them: each
// takes a reading L0, then polls until the low byte is past L0 - 17.
inline std::vector<Wait> split_bit_waits(const std::vector<Poll>& polls) {
    std::vector<Wait> waits;
    size_t i = 0;
    while (i < polls.size()) {
        uint8_t target = uint8_t(polls[i].low + 0xEF);
        size_t j = i + 1;
        while (j < polls.size() && !past(polls[j].low, target))
            j++;
        if (j >= polls.size())
            break;  // unfinished: not a BitWait
        waits.push_back({i, j});
        i = j + 1;
    }
    return waits;
}

}  // namespace driver_port_test

namespace driver_port_test {

// An access to a port other than the timer's, with what the timer reads
// after it (up to the next such access) amount to.
struct Step {
    emu::PortAccess access;
    size_t index;             // in the log
    std::vector<Poll> polls;  // the timer polls after it
    size_t bit_waits;         // the BitWaits those polls make up
    bool whole;               // the polls are exactly that many BitWaits
};

inline std::vector<Step> port_steps(const std::vector<emu::PortAccess>& log, uint16_t ignore_port = 0x80) {
    std::vector<Step> steps;
    for (size_t i = 0; i < log.size(); i++) {
        const emu::PortAccess& a = log[i];
        if (a.port == 0x40 || a.port == ignore_port)
            continue;
        size_t j = i + 1;
        while (j < log.size() && (log[j].port == 0x40 || log[j].port == ignore_port))
            j++;
        Step s{a, i, timer_polls(log, i + 1, j), 0, true};
        std::vector<Wait> waits = split_bit_waits(s.polls);
        s.bit_waits = waits.size();
        s.whole = waits.empty() ? s.polls.empty() : waits.back().last + 1 == s.polls.size();
        steps.push_back(s);
    }
    return steps;
}

// What an access should be: port, direction, value (-1: any) and the
// BitWaits after it (-1: not looked at).
struct Expect {
    uint16_t port;
    bool out;
    int value;
    int waits;
};

}  // namespace driver_port_test
