// ClockBit and the single-line routines on the real compiled code: the
// start sequence that raises the programming voltage before the first bit
// after a probe, the four outcomes of a bit and its read-back, the interrupt
// flag around the clock-high phase and the start sequence's characters, the
// modem-control shadow, and a transmitter that never empties.
#include <gtest/gtest.h>

#include <memory>

#include "port_log.h"
#include "port_pc.h"
#include "setups.h"
#include "steps_match.h"

using namespace driver_port_test;

namespace {

size_t find_out(const std::vector<Step>& steps, uint16_t off, uint8_t value, size_t from = 0) {
    for (size_t i = from; i < steps.size(); i++)
        if (steps[i].access.out && steps[i].access.port == kCom + off && steps[i].access.value == value)
            return i;
    return SIZE_MAX;
}

// Indices of PORTTEST's timer-interrupt marks in the log.
std::vector<size_t> timer_marks(const std::vector<emu::PortAccess>& log) {
    std::vector<size_t> m;
    for (size_t i = 0; i < log.size(); i++)
        if (log[i].port == kDiagPort)
            m.push_back(i);
    return m;
}

class ClockBitTest : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu::Profile::by_name(GetParam().profile, &profile));
        mode = GetParam().mode;
        pc = std::make_unique<PortPc>(profile, mode);
        ASSERT_TRUE(pc->start());
        ASSERT_EQ(pc->ax(kProbe), 0);
    }

    // Lets virtual time pass up to `t` with interrupts off, by waits.
    void advance_to(emu::Picos t) {
        emu::Picos unit = emu::PitClockTime(mode == 3 ? 60 : 120);
        while (pc->m.now() + 4 * unit < t) {
            uint64_t n = (t - pc->m.now()) / unit - 3;
            pc->call(kPitDelay, uint16_t(std::min<uint64_t>(n, 60000)), false, false);
        }
        while (pc->m.now() < t)
            pc->call(kBitWait, 0, false, false);
    }

    emu::Profile profile;
    int mode = 3;
    std::unique_ptr<PortPc> pc;
};

TEST_P(ClockBitTest, StartSequenceOnlyOnTheFirstBitAfterAProbe) {
    pc->log_from_here();
    emu::CallResult r = pc->call(kClockBit, 1, /*interrupts=*/false);
    ASSERT_TRUE(r.ok());
    std::vector<Step> steps = port_steps(pc->log());
    // Break on, held through PitDelay(4000); off for three 00h characters,
    // each written once THRE is back; on again; then the bit.
    std::vector<Expect> head = {out_at(LCR, 0x43, -1), out_at(LCR, 0x03), out_at(THR, 0x00)};
    ASSERT_GE(steps.size(), 3u);
    ASSERT_TRUE(steps_match(std::vector<Step>(steps.begin(), steps.begin() + 3), head));
    size_t i = 3, chars = 1;
    std::vector<Expect> tail;
    while (i < steps.size() && !(steps[i].access.out && steps[i].access.port == kCom + LCR)) {
        const Step& s = steps[i++];
        if (s.access.port == kCom + LSR) {
            bool thre = s.access.value & 0x20;
            bool next_is_thr = i < steps.size() && steps[i].access.port == kCom + THR;
            bool next_is_lcr = i < steps.size() && steps[i].access.port == kCom + LCR;
            EXPECT_EQ(thre, next_is_thr || next_is_lcr) << "a character waited past THRE or went out before it";
        } else {
            ASSERT_EQ(s.access.port, kCom + THR);
            EXPECT_EQ(s.access.value, 0);
            chars++;
        }
    }
    EXPECT_EQ(chars, 3u);
    std::vector<Step> rest(steps.begin() + i, steps.end());
    ASSERT_TRUE(steps_match(rest, {out_at(LCR, 0x43, -1), out_at(MCR, 0x03, 1), in_at(MSR), out_at(MCR, 0x01, 1)}));

    // Break held at least 201.1 ms (mode 3) or 402.3 ms (mode 2).
    uint64_t held = clocks_between(steps[0].access.time, steps[1].access.time);
    EXPECT_GE(held, mode == 3 ? 240001u : 480001u);
    // The characters back to back, break on again while the third goes out.
    const std::vector<emu::Uart::SentChar>& sent = pc->uart.sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].start, sent[0].end);
    EXPECT_EQ(sent[2].start, sent[1].end);
    EXPECT_LT(rest[0].access.time, sent[2].end);
    EXPECT_GT(rest[0].access.time, sent[2].start);
    // PitDelay(2) before the bit: at least 241 counts.
    EXPECT_GE(fall_between(mode, rest[0].access.time, rest[1].access.time), 241u);
    // The programming voltage came on and stayed on through the characters.
    EXPECT_TRUE(pc->programmer.vpp_at(pc->m.now()));
    ASSERT_EQ(pc->programmer.vpp_edges().size(), 1u);
    EXPECT_TRUE(pc->programmer.vpp_edges()[0].on);

    EXPECT_EQ(pc->byte("LineMode"), 2);
    EXPECT_EQ(pc->byte("LastReadBit"), 1);
    EXPECT_TRUE(r.regs.bx() & emu::kFlagIF) << "interrupts enabled after the bit";

    // The next bit has no start sequence.
    pc->log_from_here();
    pc->call(kClockBit, 1);
    EXPECT_TRUE(steps_match(port_steps(pc->log()), {out_at(MCR, 0x03, 1), in_at(MSR), out_at(MCR, 0x01, 1)}));
    EXPECT_EQ(pc->uart.sent().size(), 3u);
}

// Bit and read-back: the MCR values, LastReadBit, and one BitWait after the
// clock falls, or five when the read-back differs from the bit.
TEST_P(ClockBitTest, FourOutcomesOfBitAndReadBack) {
    pc->call(kClockBit, 0);  // the start sequence
    struct Case {
        int bit;
        emu::Wiring wiring;
        int read;
        int mcr_low;
        int waits;
    } cases[] = {
        {1, emu::Wiring::kReleases, 1, 0x01, 1},      {1, emu::Wiring::kStuckLow, 0, 0x00, 5},
        {0, emu::Wiring::kCtsFollowsRts, 1, 0x00, 5}, {0, emu::Wiring::kCtsAlwaysOn, 1, 0x00, 5},
        {0, emu::Wiring::kReleases, 0, 0x00, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit " << c.bit << " read " << c.read);
        pc->wiring.set_wiring(c.wiring);
        pc->set_byte("LastReadBit", uint8_t(1 - c.read));
        pc->log_from_here();
        emu::CallResult r = pc->call(kClockBit, uint16_t(c.bit), false);
        ASSERT_TRUE(r.ok());
        std::vector<Step> steps = port_steps(pc->log());
        EXPECT_TRUE(steps_match(steps, {out_at(MCR, c.bit | 2, 1), in_at(MSR), out_at(MCR, c.mcr_low, c.waits)}));
        EXPECT_EQ(r.regs.ax(), c.read);
        EXPECT_EQ(pc->byte("LastReadBit"), c.read);
        EXPECT_EQ(pc->uart.mcr(), c.mcr_low);
        EXPECT_TRUE(r.regs.bx() & emu::kFlagIF);
        if (steps.size() == 3) {
            // Clock high for at least 18 counts; after it falls at least 18,
            // or 90 counts when the read-back differs.
            EXPECT_GE(fall_between(mode, steps[0].access.time, steps[2].access.time), 18u);
            EXPECT_GE(fall_between(mode, steps[2].access.time, steps[2].polls.back().time), 18u * c.waits);
        }
    }
}

// The three characters and the clock-high phase run with interrupts
// disabled, whatever the caller had: a timer tick that comes due in them is
// taken right after the write that ends them. PitDelay(4000) runs with
// interrupts as the caller has them.
TEST_P(ClockBitTest, TimerTickWaitsOutTheCharactersAndTheClockHighPhase) {
    pc->m.interrupts().enable_timer(true);
    // Where the characters begin, from the call's start.
    pc->log_from_here();
    emu::Picos t0 = pc->m.now();
    pc->call(kClockBit, 1, true);
    std::vector<Step> steps = port_steps(pc->log());
    size_t off = find_out(steps, LCR, 0x03);
    ASSERT_NE(off, SIZE_MAX);
    std::vector<size_t> marks = timer_marks(pc->log());
    size_t ticks_in_break = 0;
    for (size_t m : marks)
        ticks_in_break += m > steps[0].index && m < steps[off].index;
    EXPECT_GE(ticks_in_break, 3u) << "PitDelay(4000) kept interrupts enabled";
    emu::Picos lead = steps[off].access.time - t0;

    // Start the next start sequence so that a tick comes due among the
    // characters, about 80 us after break goes off.
    ASSERT_EQ(pc->ax(kProbe), 0);
    emu::Picos tick = pc->pit.next_output_rise(pc->m.now() + lead + emu::kPicosPerMilli);
    advance_to(tick - lead - 80 * emu::kPicosPerMicro);
    pc->log_from_here();
    pc->call(kClockBit, 1, true);
    steps = port_steps(pc->log());
    off = find_out(steps, LCR, 0x03);
    size_t on = find_out(steps, LCR, 0x43, off);
    ASSERT_NE(on, SIZE_MAX);
    ASSERT_LT(steps[off].access.time, tick);
    ASSERT_GT(steps[on].access.time, tick) << "the tick did not come due among the characters";
    marks = timer_marks(pc->log());
    for (size_t m : marks)
        EXPECT_FALSE(m > steps[off].index && m < steps[on].index);
    EXPECT_NE(std::find(marks.begin(), marks.end(), steps[on].index + 1), marks.end())
        << "the tick was not taken right after break came back on";

    // Bits: a tick that comes due while the clock is high.
    int in_window = 0;
    for (int attempt = 0; attempt < 80 && in_window < 2; attempt++) {
        tick = pc->m.interrupts().next_tick();
        if (tick < pc->m.now() + emu::kPicosPerMilli)
            tick = pc->pit.next_output_rise(pc->m.now() + emu::kPicosPerMilli);
        // Ticks and timer counts repeat every 65,536 clocks: vary the
        // approach so the tick falls at another point of the bit each time.
        advance_to(tick - (40 + 7 * (attempt % 11)) * emu::kPicosPerMicro);
        while (pc->m.now() < tick) {
            pc->log_from_here();
            pc->call(kClockBit, uint16_t(attempt & 1), true, false);
        }
        steps = port_steps(pc->log());
        size_t high = find_out(steps, MCR, uint8_t((attempt & 1) | 2));
        ASSERT_NE(high, SIZE_MAX);
        size_t low = high + 2;
        ASSERT_LT(low, steps.size());
        if (!(steps[high].access.time < tick && steps[low].access.time > tick))
            continue;
        in_window++;
        marks = timer_marks(pc->log());
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0], steps[low].index + 1) << "the tick was not held off until the clock fell";
    }
    EXPECT_GE(in_window, 1);
}

TEST_P(ClockBitTest, NothingWhileTheLineIsNotReady) {
    pc->set_byte("LineMode", 0);
    pc->set_byte("LastReadBit", 1);
    pc->log_from_here();
    for (Fn fn : {kClockBit, kSetDtr, kSetRts}) {
        emu::CallResult r = pc->call(fn, 1, false);
        EXPECT_FALSE(r.regs.bx() & emu::kFlagIF) << "fn " << fn;
    }
    pc->wiring.set_wiring(emu::Wiring::kCtsAlwaysOn);
    EXPECT_EQ(pc->ax(kReadCts), 0);
    EXPECT_TRUE(pc->log().empty());
    EXPECT_EQ(pc->byte("LastReadBit"), 1);
    EXPECT_EQ(pc->byte("ModemControlShadow"), 0);
}

TEST_P(ClockBitTest, SingleLinesGoThroughTheShadow) {
    struct Case {
        Fn fn;
        uint16_t level;
        int mcr;
    } cases[] = {
        {kSetDtr, 1, 0x01}, {kSetRts, 1, 0x03}, {kSetDtr, 0, 0x02}, {kSetRts, 0, 0x00}, {kSetRts, 1, 0x02},
    };
    for (const Case& c : cases) {
        pc->log_from_here();
        emu::CallResult r = pc->call(c.fn, c.level, false);
        EXPECT_TRUE(steps_match(port_steps(pc->log()), {out_at(MCR, c.mcr, 1)}));
        EXPECT_EQ(pc->byte("ModemControlShadow"), c.mcr);
        EXPECT_FALSE(r.regs.bx() & emu::kFlagIF) << "the flag is left as found";
    }
    // CTS follows DTR while RTS is off.
    pc->call(kSetRts, 0);
    pc->call(kSetDtr, 1);
    EXPECT_EQ(pc->ax(kReadCts), 1);
    pc->call(kSetDtr, 0);
    EXPECT_EQ(pc->ax(kReadCts), 0);

    // ClockBit leaves DTR on in MCR but not in the shadow: SetRtsLine(1)
    // then writes 02h and DTR goes off.
    pc->call(kClockBit, 1);
    pc->call(kClockBit, 1);
    ASSERT_EQ(pc->uart.mcr(), 0x01);
    pc->log_from_here();
    pc->call(kSetRts, 1);
    EXPECT_TRUE(steps_match(port_steps(pc->log()), {out_at(MCR, 0x02, 1)}));
}

INSTANTIATE_TEST_SUITE_P(Profiles, ClockBitTest, kAllSetups, setup_name);

// The UART after the probe with THRE never coming back, as a transmitter
// that is dead would show it.
class DeadTransmitter : public emu::IoDevice {
public:
    explicit DeadTransmitter(emu::Uart& uart) : uart_(uart) {}
    uint8_t in(uint16_t port, emu::Picos now) override {
        uint8_t v = uart_.in(port, now);
        return port == kCom + LSR ? uint8_t(v & ~0x60) : v;
    }
    void out(uint16_t port, uint8_t v, emu::Picos now) override { uart_.out(port, v, now); }

private:
    emu::Uart& uart_;
};

// Decision: the THRE wait of the start sequence gives up after 16,384 LSR
// reads. The sequence is abandoned with break back on and interrupts
// enabled; the link counts as lost (LineMode 0) until the next probe, and
// no bit is clocked.
TEST(ClockBitBounds, TransmitterThatNeverEmptiesEndsTheStartSequence) {
    PortPc pc;
    ASSERT_TRUE(pc.start());
    ASSERT_EQ(pc.ax(kProbe), 0);
    DeadTransmitter dead(pc.uart);
    pc.m.ports().attach(kCom, kCom + 7, &dead);
    pc.log_from_here();
    emu::CallResult r = pc.call(kClockBit, 1, false);
    ASSERT_TRUE(r.ok());
    std::vector<Expect> want = {out_at(LCR, 0x43, -1), out_at(LCR, 0x03), out_at(THR, 0x00)};
    for (int i = 0; i < 16384; i++)
        want.push_back(in_at(LSR));
    want.push_back(out_at(LCR, 0x43));
    EXPECT_TRUE(steps_match(port_steps(pc.log()), want));
    EXPECT_EQ(pc.byte("LineMode"), 0);
    EXPECT_TRUE(pc.uart.break_on());
    EXPECT_TRUE(r.regs.bx() & emu::kFlagIF);
    // A new probe puts the line back.
    pc.m.ports().attach(kCom, kCom + 7, &pc.uart);
    EXPECT_EQ(pc.ax(kProbe), 0);
    EXPECT_EQ(pc.byte("LineMode"), 1);
}

}  // namespace
