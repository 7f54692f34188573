// SETPIN and GETPIN called as a programming client calls them: far calls
// from a client whose SS is its own block (not the driver's segment) and
// whose 32-bit registers hold patterns in their upper halves. Every call
// checks the registers that must come back, the bytes of stack used, and
// the calls that must do no I/O at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "port_log.h"
#include "port_pc.h"
#include "steps_match.h"

using namespace driver_port_test;

namespace {

class PinTest : public ::testing::Test {
protected:
    void SetUp() override { start("3F8"); }

    void start(const std::string& args) {
        pc = std::make_unique<PortPc>();
        ASSERT_TRUE(pc->start(args));
        pc->programmer.set_target(&pc->chip);
        if (args != "0") {
            ASSERT_EQ(pc->ax(kProbe), 0);  // as the installation leaves it
        }
        ASSERT_NE(pc->m.client().seg(), pc->seg);
    }

    // DS, ES, SS, ESP, EBP and ESI come back whole; at most 30 bytes of the
    // client's stack are used, arguments and return address included.
    void expect_client_kept(const emu::Regs& in, const emu::CallResult& r) {
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.regs.ds, in.ds);
        EXPECT_EQ(r.regs.es, in.es);
        EXPECT_EQ(r.regs.ss, pc->m.client().seg());
        EXPECT_EQ(r.regs.esp, (in.esp & 0xFFFF0000u) | emu::Client::kStackTop);
        EXPECT_EQ(r.regs.ebp, in.ebp);
        EXPECT_EQ(r.regs.esi, in.esi);
        EXPECT_LE(r.stack_used, 30);
        max_stack = std::max<int>(max_stack, r.stack_used);
    }

    emu::CallResult set(uint16_t pin, uint16_t value, bool client_if = true) {
        emu::Regs in = common_test::marked_registers(client_flags(client_if));
        emu::CallResult r = pc->setpin(pin, value, in);
        expect_client_kept(in, r);
        return r;
    }
    emu::CallResult get(uint16_t pin, bool client_if = true) {
        emu::Regs in = common_test::marked_registers(client_flags(client_if));
        emu::CallResult r = pc->getpin(pin, in);
        expect_client_kept(in, r);
        return r;
    }
    size_t pulses() const { return pc->chip.clocked().size(); }

    std::unique_ptr<PortPc> pc;
    int max_stack = 0;
};

// Calls that touch no port at all, the flag left as it was either way.
TEST_F(PinTest, CallsWithoutIo) {
    struct Case {
        const char* name;
        bool get;
        uint16_t pin, value;
        uint16_t clock_before;
        uint8_t data_before;
        uint16_t clock_after;
        uint8_t data_after;
        int result;  // GETPIN's AX; -1 for SETPIN
    } cases[] = {
        {"SETPIN(DATA, 1)", false, DATA, 1, 0, 0, 0, 1, -1},
        {"SETPIN(DATA, 2)", false, DATA, 2, 0, 1, 0, 0, -1},
        {"SETPIN(DATA, FFFFh)", false, DATA, 0xFFFF, 0, 1, 0, 0, -1},
        {"SETPIN(CLOCK, 1)", false, CLOCK, 1, 0, 1, 1, 1, -1},
        {"SETPIN(CLOCK, 2) stored as passed", false, CLOCK, 2, 1, 0, 2, 0, -1},
        {"SETPIN(CLOCK, 0) after 2: no pulse", false, CLOCK, 0, 2, 0, 0, 0, -1},
        {"SETPIN(CLOCK, 0) after 0", false, CLOCK, 0, 0, 1, 0, 1, -1},
        {"SETPIN(GND, 1)", false, GND, 1, 1, 1, 1, 1, -1},
        {"SETPIN(VPP, FFFFh)", false, VPP, 0xFFFF, 1, 0, 1, 0, -1},
        {"SETPIN(0104h, 1) names no pin", false, 0x0104, 1, 1, 0, 1, 0, -1},
        {"SETPIN(0, 1)", false, 0, 1, 0, 0, 0, 0, -1},
        {"SETPIN(8, 1)", false, 8, 1, 0, 0, 0, 0, -1},
        {"GETPIN(SCL)", true, SCL, 0, 1, 0, 1, 0, 1},
        {"GETPIN(CLOCK)", true, CLOCK, 0, 1, 0, 1, 0, 1},
        {"GETPIN(VCC)", true, VCC, 0, 0, 0, 0, 0, 1},
        {"GETPIN(GND)", true, GND, 0, 0, 0, 0, 0, 1},
        {"GETPIN(0)", true, 0, 0, 0, 0, 0, 0, 1},
        {"GETPIN(0104h) names no pin", true, 0x0104, 0, 1, 0, 1, 0, 1},
        {"GETPIN(DATA) with CLOCK low: stale bit", true, DATA, 0, 0, 0, 0, 0, 1},
        {"GETPIN(DATA) with CLOCK 2: no pulse", true, DATA, 0, 2, 0, 0, 0, 1},
    };
    for (bool client_if : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (client_if ? " IF=1" : " IF=0"));
            pc->set_word("ClockLevel", c.clock_before);
            pc->set_byte("DataLevel", c.data_before);
            pc->set_byte("LastReadBit", 1);
            pc->log_from_here();
            emu::CallResult r = c.get ? get(c.pin, client_if) : set(c.pin, c.value, client_if);
            EXPECT_TRUE(pc->log().empty());
            EXPECT_EQ(pc->word("ClockLevel"), c.clock_after);
            EXPECT_EQ(pc->byte("DataLevel"), c.data_after);
            if (c.result >= 0) {
                EXPECT_EQ(r.regs.ax(), c.result);
            }
            EXPECT_EQ(bool(r.regs.eflags & emu::kFlagIF), client_if);
        }
    }
}

TEST_F(PinTest, SdaAndSclDriveDtrAndRts) {
    struct Case {
        uint16_t pin, value;
        int mcr;
    } cases[] = {{SDA, 2, 0x01}, {SCL, 0xFFFF, 0x03}, {SDA, 0, 0x02}, {SCL, 0, 0x00}, {SCL, 1, 0x02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pin " << c.pin << " value " << c.value);
        pc->log_from_here();
        emu::CallResult r = set(c.pin, c.value, false);
        EXPECT_TRUE(steps_match(port_steps(pc->log()), {out_at(MCR, c.mcr, 1)}));
        EXPECT_EQ(pc->byte("ModemControlShadow"), c.mcr);
        EXPECT_FALSE(r.regs.eflags & emu::kFlagIF);
    }
    // GETPIN(SDA) is CTS, which follows DTR while RTS is off.
    set(SCL, 0);
    set(SDA, 1);
    EXPECT_EQ(get(SDA).regs.ax(), 1);
    set(SDA, 0);
    EXPECT_EQ(get(SDA).regs.ax(), 0);
    // While the line is not ready: no I/O, and 0.
    pc->set_byte("LineMode", 0);
    set(SDA, 1);
    pc->log_from_here();
    EXPECT_EQ(get(SDA).regs.ax(), 0);
    set(SCL, 1);
    EXPECT_TRUE(pc->log().empty());
}

TEST_F(PinTest, WritingBitsClocksOnTheFallingClock) {
    // The first pulse after the probe pays for the start sequence.
    set(DATA, 1);
    set(CLOCK, 1);
    set(CLOCK, 1);
    EXPECT_EQ(pulses(), 10u) << "the probe's ten pulses only";
    emu::CallResult r = set(CLOCK, 0, false);
    EXPECT_EQ(pulses(), 11u);
    EXPECT_TRUE(r.regs.eflags & emu::kFlagIF);
    EXPECT_EQ(pc->byte("LineMode"), 2);
    // A DATA set between raising and lowering CLOCK still counts.
    set(DATA, 0);
    set(CLOCK, 1);
    set(DATA, 1);
    set(CLOCK, 0);
    set(DATA, 0);
    set(CLOCK, 1);
    set(CLOCK, 0);
    EXPECT_EQ(pc->chip.bits_in(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(pc->word("ClockLevel"), 0);
}

TEST_F(PinTest, ReadingBitsPulsesOnceWithDtrOn) {
    set(CLOCK, 1);
    set(CLOCK, 0);  // start sequence: VPP on from here
    pc->chip.script({0, 1});
    size_t before = pulses();
    // SETPIN(CLOCK, 1) then GETPIN(DATA): one pulse with DTR on; a second
    // GETPIN(DATA) gives the same bit without a pulse; CLOCK 0 adds none.
    set(CLOCK, 1);
    emu::CallResult first = get(DATA, false);
    emu::CallResult second = get(DATA, false);
    set(CLOCK, 0);
    EXPECT_EQ(pulses(), before + 1);
    EXPECT_TRUE(pc->chip.clocked().back().dtr);
    EXPECT_EQ(first.regs.ax(), 0);
    EXPECT_EQ(second.regs.ax(), 0);
    EXPECT_TRUE(first.regs.eflags & emu::kFlagIF) << "a read that pulses comes back with interrupts on";
    EXPECT_FALSE(second.regs.eflags & emu::kFlagIF);
    EXPECT_EQ(pc->word("ClockLevel"), 0);

    // SETPIN(DATA, 1), CLOCK 1, CLOCK 0, then GETPIN(DATA): one pulse, and
    // the read gives that pulse's read-back.
    set(DATA, 1);
    set(CLOCK, 1);
    set(CLOCK, 0);
    EXPECT_EQ(get(DATA).regs.ax(), 1);
    EXPECT_EQ(pulses(), before + 2);
}

TEST_F(PinTest, PowerUpProbesAgainAndClearsThePins) {
    std::vector<std::vector<Step>> runs;
    for (uint16_t value : {0, 1}) {
        SCOPED_TRACE(value);
        set(CLOCK, 1);
        set(CLOCK, 0);
        set(DATA, 1);
        set(CLOCK, 1);
        pc->m.ports().system_control().value = 0xF3;
        pc->log_from_here();
        emu::CallResult r = set(VCC, value, false);
        EXPECT_TRUE(r.regs.eflags & emu::kFlagIF);
        runs.push_back(port_steps(pc->log()));
        EXPECT_EQ(pc->m.ports().system_control().value, 0xF2) << "only the timer 2 gate is cleared";
        EXPECT_EQ(pc->word("ClockLevel"), 0);
        EXPECT_EQ(pc->byte("DataLevel"), 0);
        EXPECT_EQ(pc->byte("LineMode"), 1);
        // No pulse: CLOCK is low after the power-up.
        size_t before = pulses();
        set(CLOCK, 0);
        EXPECT_EQ(pulses(), before);
    }
    // SETPIN(VCC, 0) does what SETPIN(VCC, 1) does: the probe, then 61h.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        EXPECT_EQ(runs[0][i].access.port, runs[1][i].access.port);
        EXPECT_EQ(runs[0][i].access.value, runs[1][i].access.value);
    }
    std::vector<Expect> want = probe_opening();
    add_clock_pulses(want);
    add_echo_steps(want, 10);
    for (Expect e : {out_at(LCR, 0x80), out_at(0, 0x01), out_at(1, 0x00), out_at(LCR, 0x03), Expect{0x61, false, -1, 0},
                     Expect{0x61, true, 0xF2, 0}})
        want.push_back(e);
    EXPECT_TRUE(steps_match(runs[1], want));
}

// Installed with HIGH, the power-up turns break (the programming voltage)
// on and waits PitDelay(4000), also when its probe failed.
TEST_F(PinTest, PowerUpWithHighAppliesTheVoltage) {
    for (bool probe_fails : {false, true}) {
        SCOPED_TRACE(probe_fails ? "probe fails" : "probe succeeds");
        start("3F8 HIGH");
        if (probe_fails) {
            pc->programmer.set_target(&pc->wiring);
            pc->wiring.set_wiring(emu::Wiring::kCtsAlwaysOn);
        }
        pc->log_from_here();
        set(VCC, 1);
        std::vector<Step> steps = port_steps(pc->log());
        size_t lcr = steps.size() - 3;
        ASSERT_GE(steps.size(), 3u);
        EXPECT_TRUE(steps_match(std::vector<Step>(steps.begin() + lcr, steps.end()),
                                {out_at(LCR, 0x43, -1), Expect{0x61, false, -1, 0}, Expect{0x61, true, -1, 0}}));
        EXPECT_GE(clocks_between(steps[lcr].access.time, steps[lcr + 1].access.time), 240001u);
        EXPECT_EQ(pc->byte("LineMode"), probe_fails ? 0 : 1);
        EXPECT_TRUE(pc->uart.break_on());
    }
}

// After a failed power-up probe nothing reaches the lines: SETPIN on SDA,
// SCL and CLOCK changes none, GETPIN(SDA) is 0 and GETPIN(DATA) the stale
// bit; and the calls that would clock leave the flag alone.
TEST_F(PinTest, AfterAFailedPowerUpNothingReachesTheLines) {
    pc->programmer.set_target(&pc->wiring);
    pc->wiring.set_wiring(emu::Wiring::kStuckLow);
    set(VCC, 1);
    ASSERT_EQ(pc->byte("LineMode"), 0);
    pc->set_byte("LastReadBit", 1);
    pc->log_from_here();
    set(SDA, 1, false);
    set(SCL, 1, false);
    set(CLOCK, 1, false);
    emu::CallResult low = set(CLOCK, 0, false);
    EXPECT_FALSE(low.regs.eflags & emu::kFlagIF);
    set(CLOCK, 1, false);
    emu::CallResult data = get(DATA, false);
    EXPECT_FALSE(data.regs.eflags & emu::kFlagIF);
    EXPECT_EQ(data.regs.ax(), 1);
    EXPECT_EQ(get(SDA).regs.ax(), 0);
    EXPECT_TRUE(pc->log().empty());
}

// The deepest calls: the power-up's probe and a read that runs the start
// sequence. Part of every test above too; here the figure is recorded.
TEST_F(PinTest, StackUseStaysWithinThirtyBytes) {
    int set_max = 0, get_max = 0;
    for (uint16_t pin : {VCC, DATA, CLOCK, SDA, SCL, GND}) {
        set_max = std::max<int>(set_max, set(pin, 1).stack_used);
        set_max = std::max<int>(set_max, set(pin, 0).stack_used);
    }
    set(VCC, 1);
    set(CLOCK, 1);
    get_max = std::max<int>(get_max, get(DATA).stack_used);  // start sequence and a pulse
    set(DATA, 1);
    set(CLOCK, 1);
    set_max = std::max<int>(set_max, set(CLOCK, 0).stack_used);
    for (uint16_t pin : {SDA, DATA, SCL})
        get_max = std::max<int>(get_max, get(pin).stack_used);
    RecordProperty("setpin_stack_bytes", set_max);
    RecordProperty("getpin_stack_bytes", get_max);
    EXPECT_LE(set_max, 30);
    EXPECT_LE(get_max, 30);
}

}  // namespace
