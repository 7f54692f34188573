// The programmer on the serial port: VPP from a held break, the open-drain
// data line, and a chip's shift register behind it.
#include <gtest/gtest.h>

#include <vector>

#include "emu/chips/programmer_model.h"
#include "emu/chips/programmer_target.h"
#include "emu/devices/timebase.h"
#include "emu/devices/uart.h"

// gtest finds these through the type's namespace.
namespace emu {

bool operator==(const ProgrammerModel::VppEdge& a, const ProgrammerModel::VppEdge& b) {
    return a.time == b.time && a.on == b.on;
}
std::ostream& operator<<(std::ostream& os, const ProgrammerModel::VppEdge& e) {
    return os << (e.on ? "on@" : "off@") << e.time;
}

}  // namespace emu

using namespace emu;

namespace {

constexpr Picos kUs = kPicosPerMicro, kMs = kPicosPerMilli;
constexpr uint16_t kCom1 = 0x3F8;

struct VppCase {
    const char* name;
    std::vector<std::pair<Picos, bool>> txd;  // (time, mark)
    Picos until;
    std::vector<ProgrammerModel::VppEdge> vpp;
};

TEST(ProgrammerModel, VppFollowsHeldSpaceThroughItsFilter) {
    const VppCase cases[] = {
        {"space just short of 1 ms", {{0, false}}, 1 * kMs - 1, {}},
        {"space for 1 ms", {{0, false}}, 1 * kMs, {{1 * kMs, true}}},
        {"two short spaces do not add up", {{0, false}, {900 * kUs, true}, {901 * kUs, false}}, 1900 * kUs, {}},
        {"a short mark keeps VPP",
         {{0, false}, {5 * kMs, true}, {5 * kMs + 100 * kUs - 1, false}},
         20 * kMs,
         {{1 * kMs, true}}},
        {"a 100 us mark drops VPP",
         {{0, false}, {5 * kMs, true}, {6 * kMs, false}},
         6500 * kUs,
         {{1 * kMs, true}, {5 * kMs + 100 * kUs, false}}},
        {"VPP back after another full ms",
         {{0, false}, {5 * kMs, true}, {6 * kMs, false}},
         7 * kMs,
         {{1 * kMs, true}, {5 * kMs + 100 * kUs, false}, {7 * kMs, true}}},
        {"repeated reports of one level change nothing",
         {{0, false}, {500 * kUs, false}, {900 * kUs, false}},
         1 * kMs,
         {{1 * kMs, true}}},
    };
    for (const VppCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgrammerModel model;
        for (auto [t, mark] : c.txd)
            model.txd(mark, t);
        bool last = !c.vpp.empty() && c.vpp.back().on;
        EXPECT_EQ(model.vpp_at(c.until), last);
        EXPECT_EQ(model.vpp_edges(), c.vpp);
    }
}

// The driver's start sequence through a real UART: break for 201 ms, break
// off, three 00h characters sent back to back, break on again while the
// third is on the line. VPP must come on once and never drop.
TEST(ProgrammerModel, VppHoldsThroughTheStartSequence) {
    Uart uart(kCom1);
    ProgrammerModel model;
    uart.attach(&model);
    Picos t = 0;
    uart.out(kCom1 + 3, 0x80, t);
    uart.out(kCom1 + 0, 0x01, t);
    uart.out(kCom1 + 1, 0x00, t);
    uart.out(kCom1 + 3, 0x43, t);
    t += 201 * kMs;
    uart.out(kCom1 + 3, 0x03, t);
    for (int i = 0; i < 3; ++i) {
        t += 8 * kUs;  // as slow as an 8 MHz AT getting to the write
        uart.out(kCom1, 0x00, t);
        do
            t += 3 * kUs;
        while (!(uart.in(kCom1 + 5, t) & 0x20));
    }
    uart.out(kCom1 + 3, 0x43, t);
    t += 102 * kUs;
    EXPECT_TRUE(model.vpp_at(t));
    ASSERT_EQ(model.vpp_edges().size(), 1u);
    EXPECT_EQ(model.vpp_edges()[0], (ProgrammerModel::VppEdge{1 * kMs, true}));
    // Break off for good: VPP falls 100 us later.
    uart.out(kCom1 + 3, 0x03, t);
    EXPECT_FALSE(model.vpp_at(t + 200 * kUs));
    EXPECT_EQ(model.vpp_edges().back(), (ProgrammerModel::VppEdge{t + 100 * kUs, false}));
}

TEST(ProgrammerModel, WiringDecidesCts) {
    struct Case {
        Wiring wiring;
        bool cts[4];  // for (DTR, RTS) = 00, 01, 10, 11
    };
    const Case cases[] = {
        {Wiring::kReleases, {false, false, true, true}},      {Wiring::kStuckHigh, {false, false, true, true}},
        {Wiring::kStuckLow, {false, false, false, false}},    {Wiring::kCtsAlwaysOn, {true, true, true, true}},
        {Wiring::kCtsFollowsRts, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        FixedTarget target(c.wiring);
        ProgrammerModel model(&target);
        Picos t = 0;
        for (int lines = 0; lines < 4; ++lines) {
            model.dtr(lines & 2, ++t);
            model.rts(lines & 1, ++t);
            EXPECT_EQ(model.cts(++t), c.cts[lines]) << "wiring " << static_cast<int>(c.wiring) << " lines " << lines;
        }
    }
}

TEST(ProgrammerModel, CtsLagsBehindTheLineBySettleTime) {
    ShiftRegisterTarget chip;
    chip.script({0});
    ProgrammerModel model(&chip, {1 * kMs, 100 * kUs, 5 * kUs});
    model.txd(false, 0);
    Picos t = 2 * kMs;
    model.dtr(true, t);
    EXPECT_FALSE(model.cts(t + 5 * kUs - 1));
    EXPECT_TRUE(model.cts(t + 5 * kUs));
    model.rts(true, t + 10 * kUs);  // the chip pulls the line low
    EXPECT_TRUE(model.cts(t + 14 * kUs));
    EXPECT_FALSE(model.cts(t + 15 * kUs));
    // VPP dropping releases the line; that too reaches CTS 5 us later.
    model.txd(true, t + 20 * kUs);
    EXPECT_FALSE(model.cts(t + 124 * kUs));
    EXPECT_TRUE(model.cts(t + 125 * kUs));
}

// Drives the model as the driver's ClockBit does: clock high with DTR = b,
// sample CTS, clock low with DTR = b AND sample.
bool clock_bit(ProgrammerModel& model, bool b, Picos& t) {
    model.dtr(b, t);
    model.rts(true, t);
    t += 8 * kUs;
    bool sample = model.cts(t);
    model.rts(false, t);
    model.dtr(b && sample, t);
    t += 8 * kUs;
    return sample;
}

// Holds TxD at space long enough for VPP.
Picos power_up(ProgrammerModel& model) {
    model.txd(false, 0);
    EXPECT_TRUE(model.vpp_at(2 * kMs));
    return 2 * kMs;
}

TEST(ShiftRegisterTarget, ClocksInDtrAndReturnsScriptedBits) {
    ShiftRegisterTarget chip;
    chip.script({1, 0, 1, 1, 0});
    ProgrammerModel model(&chip);
    Picos t = power_up(model);
    const bool sent[] = {1, 1, 0, 1, 0, 1};
    const bool want[] = {1, 0, 0, 1, 0, 1};  // DTR AND scripted; then idle 1
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(clock_bit(model, sent[i], t), want[i]) << i;
    EXPECT_EQ(chip.script_left(), 0u);
    ASSERT_EQ(chip.clocked().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chip.clocked()[i].dtr, sent[i]);
        EXPECT_TRUE(chip.clocked()[i].vpp);
    }
    EXPECT_EQ(chip.value_in(0, 6), 0x35u);  // 110101
}

TEST(ShiftRegisterTarget, OutputHoldsUntilNextRiseOrOnlyWhileClockHigh) {
    for (auto hold : {ShiftRegisterTarget::Hold::kUntilNextRise, ShiftRegisterTarget::Hold::kWhileClockHigh}) {
        ShiftRegisterTarget chip;
        chip.hold = hold;
        chip.script({0});
        ProgrammerModel model(&chip);
        Picos t = power_up(model);
        model.dtr(true, t);
        model.rts(true, t);
        EXPECT_FALSE(model.cts(t + 1));  // pulled low from the rising edge
        model.rts(false, t + 2);
        bool held = hold == ShiftRegisterTarget::Hold::kUntilNextRise;
        EXPECT_EQ(model.cts(t + 3), !held);
        model.rts(true, t + 4);  // next bit: script used up, releases
        EXPECT_TRUE(model.cts(t + 5));
    }
}

TEST(ShiftRegisterTarget, WithoutVppTheChipIgnoresTheClock) {
    ShiftRegisterTarget chip;
    chip.script({0, 0});
    ProgrammerModel model(&chip);
    Picos t = 0;
    // Like the probe: ten pulses with DTR on, then DTR alone echoed.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(clock_bit(model, true, t));
    model.dtr(false, t);
    EXPECT_FALSE(model.cts(t + 1));
    model.dtr(true, t + 2);
    EXPECT_TRUE(model.cts(t + 3));
    EXPECT_EQ(chip.script_left(), 2u);
    EXPECT_EQ(chip.clocked().size(), 10u);
    EXPECT_FALSE(chip.clocked()[0].vpp);
    EXPECT_TRUE(chip.bits_in().empty());
    // A chip that needs no VPP answers at once.
    ShiftRegisterTarget bare;
    bare.needs_vpp = false;
    bare.script({0});
    ProgrammerModel model2(&bare);
    t = 0;
    EXPECT_FALSE(clock_bit(model2, true, t));
}

TEST(ShiftRegisterTarget, ScriptsAndReadsValuesInEitherBitOrder) {
    ShiftRegisterTarget chip;
    chip.script_value(0x2C, 6);         // 101100
    chip.script_value(0x2C, 6, false);  // 001101
    ProgrammerModel model(&chip);
    Picos t = power_up(model);
    uint32_t msb = 0, lsb = 0;
    for (int i = 0; i < 6; ++i)
        msb = msb << 1 | clock_bit(model, true, t);
    for (int i = 0; i < 6; ++i)
        lsb |= static_cast<uint32_t>(clock_bit(model, i % 2, t)) << i;
    EXPECT_EQ(msb, 0x2Cu);
    EXPECT_EQ(lsb, 0x2Cu & 0x2A);  // sent 0,1,0,1,0,1 LSB first
    EXPECT_EQ(chip.value_in(6, 6, false), 0x2Au);
    EXPECT_EQ(chip.value_in(0, 6), 0x3Fu);
}

// One data bit clocked through the UART registers the way the driver does:
// MCR := b OR RTS, wait, read MSR, MCR := b AND CTS.
TEST(ShiftRegisterTarget, BitsThroughTheUart) {
    Uart uart(kCom1);
    ShiftRegisterTarget chip;
    chip.script({0, 1, 1});
    ProgrammerModel model(&chip);
    uart.attach(&model);
    Picos t = 0;
    uart.out(kCom1 + 3, 0x43, t);  // break: VPP
    t += 2 * kMs;
    const uint8_t sent[] = {1, 1, 0};
    const uint8_t want[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        uart.out(kCom1 + 4, sent[i] | 0x02, t);
        t += 8 * kUs;
        uint8_t cts = (uart.in(kCom1 + 6, t) >> 4) & 1;
        EXPECT_EQ(cts, want[i]) << i;
        uart.out(kCom1 + 4, sent[i] & cts, t);
        t += 8 * kUs;
    }
    ASSERT_EQ(chip.bits_in().size(), 3u);
    EXPECT_EQ(chip.value_in(0, 3), 0x6u);
    EXPECT_EQ(chip.clocked()[1].time, 2 * kMs + 16 * kUs);
}

}  // namespace
