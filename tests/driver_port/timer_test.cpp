// The interval-timer waits on the real compiled code, on three machine
// profiles and in timer modes 3 and 2: where each wait ends, how long it
// lasts at least, what a poll held up by a timer interrupt does to it, the
// read-phase sync, and the bounds that keep a stopped timer from hanging.
#include <gtest/gtest.h>

#include <memory>

#include "port_log.h"
#include "port_pc.h"
#include "setups.h"

using namespace driver_port_test;

namespace {

class TimerTest : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        emu::Profile p;
        ASSERT_TRUE(emu::Profile::by_name(GetParam().profile, &p));
        mode = GetParam().mode;
        pc = std::make_unique<PortPc>(p, mode);
        ASSERT_TRUE(pc->start("3F8"));
    }

    // Runs one routine with the port log on; gives its timer polls.
    std::vector<Poll> polls_of(Fn fn, uint16_t arg = 0, bool interrupts = true) {
        pc->log_from_here();
        emu::CallResult r = pc->call(fn, arg, interrupts);
        EXPECT_TRUE(r.ok());
        EXPECT_TRUE(pc->pit.next_read_is_low()) << "the reads did not come in pairs";
        std::vector<Poll> polls = timer_polls(pc->log());
        for (const Poll& p : polls)
            EXPECT_EQ(p.low, pc->pit.count_at(p.time) & 0xFF) << "a read that should be a low byte was not";
        return polls;
    }

    uint64_t fall_at(const std::vector<Poll>& polls, size_t i) const {
        return fall_between(mode, polls[0].time, polls[i].time);
    }

    // A wait of `limit` counts ends at the first poll at which the count has
    // fallen by at least `limit`, and lasts at least the clocks that takes.
    void expect_ends_at_first_poll_past(const std::vector<Poll>& polls, uint64_t limit) {
        ASSERT_GE(polls.size(), 2u);
        size_t last = polls.size() - 1;
        EXPECT_GE(fall_at(polls, last), limit);
        EXPECT_LT(fall_at(polls, last - 1), limit) << "the wait ran past a poll that had seen its end";
        uint64_t per_clock = mode == 3 ? 2 : 1;
        EXPECT_GE(clocks_between(polls[0].time, polls[last].time), (limit + per_clock - 1) / per_clock);
    }

    // Moves the pit's phase so that the next run of the same calls from
    // start-up finds the low byte at `want` where it found `got`.
    static uint64_t phase_shift(int mode, uint8_t got, uint8_t want) {
        uint8_t d = uint8_t(got - want);
        return mode == 3 ? d / 2 : d;
    }

    int mode = 3;
    std::unique_ptr<PortPc> pc;
};

TEST_P(TimerTest, BitWaitEndsAtFirstPollPastEighteenCounts) {
    // Many starts, each at another place of the low byte.
    for (int i = 0; i < 40; i++) {
        std::vector<Poll> polls = polls_of(kBitWait);
        expect_ends_at_first_poll_past(polls, 18);
        // 9 clocks (7.54 us) in mode 3, 18 clocks (15.09 us) in mode 2.
        EXPECT_GE(clocks_between(polls.front().time, polls.back().time), mode == 3 ? 9u : 18u);
        pc->call(kPitDelay, uint16_t(1 + i % 3));  // shift the next start
    }
}

TEST_P(TimerTest, WaitsBegunAtTheWrapOfTheLowByteEndAtTheSameFall) {
    // BitWait begun at 10h runs through 0Fh ... 00h, FFh and ends at the
    // first reading from FEh down to 7Fh; waits begun at 00h and just above
    // it cross the wrap at once.
    struct Case {
        Fn fn;
        uint16_t arg;
        uint8_t start;
        uint64_t limit;
    } cases[] = {
        {kBitWait, 0, 0x10, 18},   {kBitWait, 0, 0x00, 18},   {kBitWait, 0, 0x02, 18},
        {kPitDelay, 1, 0x02, 121}, {kPitDelay, 1, 0x00, 121}, {kPitDelay, 2, 0x10, 241},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fn " << c.fn << " start " << int(c.start));
        emu::Profile p;
        emu::Profile::by_name(GetParam().profile, &p);
        uint8_t got;
        {
            PortPc probe_run(p, mode);
            ASSERT_TRUE(probe_run.start());
            probe_run.log_from_here();
            probe_run.call(c.fn, c.arg);
            got = timer_polls(probe_run.log()).at(0).low;
        }
        pc = std::make_unique<PortPc>(p, mode);
        pc->pit.set_phase(phase_shift(mode, got, c.start));
        ASSERT_TRUE(pc->start());
        std::vector<Poll> polls = polls_of(c.fn, c.arg);
        ASSERT_EQ(polls.at(0).low, c.start);
        expect_ends_at_first_poll_past(polls, c.limit);
        if (c.fn == kBitWait && c.start == 0x10) {
            uint8_t end = polls.back().low;
            EXPECT_TRUE(end <= 0xFE && end >= 0x7F) << int(end);
        }
    }
}

TEST_P(TimerTest, PitDelayEndsAtFirstPollPastItsUnits) {
    // PitDelay(1) needs a fall of 121 counts, not 120; each further unit
    // adds 120 counts to the first reading's target, not to a late poll.
    for (uint16_t n : {1, 2, 3, 7, 50}) {
        SCOPED_TRACE(n);
        expect_ends_at_first_poll_past(polls_of(kPitDelay, n), 120u * n + 1);
    }
}

TEST_P(TimerTest, PitDelay4000LastsAtLeastTheBreakTime) {
    std::vector<Poll> polls = polls_of(kPitDelay, 4000);
    expect_ends_at_first_poll_past(polls, 480001);
    // 240,001 clocks (201.14 ms) in mode 3, 480,001 (402.29 ms) in mode 2;
    // counted from the first reading, which may come late in its clock.
    uint64_t clocks = mode == 3 ? 240001 : 480001;
    EXPECT_GE(clocks_between(polls.front().time, polls.back().time), clocks);
    EXPECT_GT(polls.back().time - polls.front().time, emu::PitClockTime(clocks - 1));
}

TEST_P(TimerTest, PitPhaseSyncFromEitherReadPhase) {
    // Next read a high byte: the first pass succeeds (five reads). Next read
    // a low byte: the first pass fails and the second succeeds (ten).
    for (bool high_next : {true, false}) {
        SCOPED_TRACE(high_next ? "high byte next" : "low byte next");
        if (high_next)
            pc->call(kPitRead);
        ASSERT_EQ(pc->pit.next_read_is_low(), !high_next);
        pc->log_from_here();
        // Called with interrupts disabled: it enables them on return.
        emu::CallResult r = pc->call(kPhaseSync, 0, /*interrupts=*/false);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.regs.ax(), 1);
        EXPECT_EQ(count_reads(pc->log(), kPit), high_next ? 5u : 10u);
        EXPECT_TRUE(pc->pit.next_read_is_low());
        EXPECT_TRUE(r.regs.bx() & emu::kFlagIF);
    }
}

TEST_P(TimerTest, WaitsLeaveTheInterruptFlagAsFound) {
    for (Fn fn : {kBitWait, kPitDelay}) {
        for (bool on : {false, true}) {
            emu::CallResult r = pc->call(fn, 2, on);
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(bool(r.regs.bx() & emu::kFlagIF), on) << "fn " << fn;
        }
    }
}

// A timer interrupt between two polls: when the poll after it finds the
// count more than 128 counts past the target, that end is missed and the
// wait ends one full turn later, at the first poll past limit + 256; a
// wait is never cut short. One-unit waits: BitWait (18) and PitDelay(1).
TEST_P(TimerTest, PollHeldUpByATimerInterruptMakesTheWait256CountsLonger) {
    struct Case {
        Fn fn;
        uint16_t arg;
        uint64_t limit;
        uint64_t handler_counts;  // what the interrupt costs, in counts
        bool always_misses;
    } cases[] = {
        // Landing anywhere before a BitWait's end (< 18 counts in), a
        // 200-count handler carries the next poll past the window.
        {kBitWait, 0, 18, 200, true},
        {kPitDelay, 1, 121, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fn " << c.fn);
        pc->m.time_of_day().set_handler_cost(emu::PitClockTime(c.handler_counts / (mode == 3 ? 2 : 1)));
        pc->m.interrupts().enable_timer(true);
        int landed = 0, missed = 0;
        for (int tick = 0; landed < 4 && tick < 40; tick++) {
            // Close in on the next tick with interrupts off, then wait by
            // wait with them on until the tick is taken.
            emu::Picos tick_at = pc->m.interrupts().next_tick();
            if (tick_at < pc->m.now() + 200 * emu::kPicosPerMicro)
                tick_at += emu::PitClockTime(65536);
            emu::Picos unit = emu::PitClockTime(mode == 3 ? 60 : 120);
            uint64_t units = (tick_at - pc->m.now()) / unit;
            if (units > 4)
                pc->call(kPitDelay, uint16_t(std::min<uint64_t>(units - 3, 60000)), false, false);
            uint64_t before = pc->m.interrupts().timer_delivered();
            std::vector<Poll> polls;
            size_t mark = SIZE_MAX;
            for (int i = 0; i < 400 && pc->m.interrupts().timer_delivered() == before; i++) {
                pc->log_from_here();
                pc->call(c.fn, c.arg, true, false);
                polls = timer_polls(pc->log());
                mark = SIZE_MAX;
                for (size_t j = 0; j < pc->log().size(); j++)
                    if (pc->log()[j].port == kDiagPort)
                        mark = j;
            }
            ASSERT_NE(mark, SIZE_MAX) << "no timer interrupt taken";
            ASSERT_FALSE(polls.empty());
            if (mark < polls.front().index || mark > polls.back().index) {
                continue;  // outside the wait
            }
            landed++;
            // The poll after the interrupt, and where it found the count.
            size_t after = 0;
            while (polls[after].index < mark)
                after++;
            uint64_t f_before = fall_at(polls, after - 1), f_after = fall_at(polls, after);
            size_t last = polls.size() - 1;
            uint64_t end = fall_at(polls, last);
            EXPECT_GE(end, c.limit) << "a wait was cut short";
            if (f_before < c.limit && f_after >= c.limit + 128) {
                missed++;
                EXPECT_GE(end, c.limit + 256);
                EXPECT_LT(fall_at(polls, last - 1), c.limit + 256);
            } else if (f_before < c.limit && f_after >= c.limit) {
                EXPECT_EQ(last, after) << "the poll after the interrupt saw the end";
            }
        }
        EXPECT_GE(landed, 1);
        if (c.always_misses) {
            EXPECT_EQ(missed, landed);
        }
        pc->m.interrupts().enable_timer(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, TimerTest, kAllSetups, setup_name);

// PitDelay(0) counts as 65,536 units: at least 7,864,321 counts.
TEST(PitDelayZero, Waits65536Units) {
    PortPc pc(emu::Profile::at8(), 3);
    ASSERT_TRUE(pc.start());
    pc.log_from_here();
    ASSERT_TRUE(pc.call(kPitDelay, 0).ok());
    std::vector<Poll> polls = timer_polls(pc.log());
    size_t last = polls.size() - 1;
    EXPECT_GE(fall_between(3, polls[0].time, polls[last].time), 7864321u);
    EXPECT_LT(fall_between(3, polls[0].time, polls[last - 1].time), 7864321u);
    EXPECT_GE(clocks_between(polls[0].time, polls[last].time), 3932161u);  // 3.30 s
}

}  // namespace
