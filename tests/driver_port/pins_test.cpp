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

using namespace port_test;

namespace {

class PinTest : public ::testing::Test {
protected:
    void SetUp() override { Start("3F8"); }

    void Start(const std::string& args) {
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
    void ExpectClientKept(const emu::Regs& in, const emu::CallResult& r) {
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

    emu::CallResult Set(uint16_t pin, uint16_t value, bool client_if = true) {
        emu::Regs in = dostest::MarkedRegisters(ClientFlags(client_if));
        emu::CallResult r = pc->setpin(pin, value, in);
        ExpectClientKept(in, r);
        return r;
    }
    emu::CallResult Get(uint16_t pin, bool client_if = true) {
        emu::Regs in = dostest::MarkedRegisters(ClientFlags(client_if));
        emu::CallResult r = pc->getpin(pin, in);
        ExpectClientKept(in, r);
        return r;
    }
    size_t Pulses() const { return pc->chip.clocked().size(); }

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
            emu::CallResult r = c.get ? Get(c.pin, client_if) : Set(c.pin, c.value, client_if);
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
        emu::CallResult r = Set(c.pin, c.value, false);
        EXPECT_TRUE(StepsMatch(Steps(pc->log()), {Out(MCR, c.mcr, 1)}));
        EXPECT_EQ(pc->byte("ModemControlShadow"), c.mcr);
        EXPECT_FALSE(r.regs.eflags & emu::kFlagIF);
    }
    // GETPIN(SDA) is CTS, which follows DTR while RTS is off.
    Set(SCL, 0);
    Set(SDA, 1);
    EXPECT_EQ(Get(SDA).regs.ax(), 1);
    Set(SDA, 0);
    EXPECT_EQ(Get(SDA).regs.ax(), 0);
    // While the line is not ready: no I/O, and 0.
    pc->set_byte("LineMode", 0);
    Set(SDA, 1);
    pc->log_from_here();
    EXPECT_EQ(Get(SDA).regs.ax(), 0);
    Set(SCL, 1);
    EXPECT_TRUE(pc->log().empty());
}

TEST_F(PinTest, WritingBitsClocksOnTheFallingClock) {
    // The first pulse after the probe pays for the start sequence.
    Set(DATA, 1);
    Set(CLOCK, 1);
    Set(CLOCK, 1);
    EXPECT_EQ(Pulses(), 10u) << "the probe's ten pulses only";
    emu::CallResult r = Set(CLOCK, 0, false);
    EXPECT_EQ(Pulses(), 11u);
    EXPECT_TRUE(r.regs.eflags & emu::kFlagIF);
    EXPECT_EQ(pc->byte("LineMode"), 2);
    // A DATA set between raising and lowering CLOCK still counts.
    Set(DATA, 0);
    Set(CLOCK, 1);
    Set(DATA, 1);
    Set(CLOCK, 0);
    Set(DATA, 0);
    Set(CLOCK, 1);
    Set(CLOCK, 0);
    EXPECT_EQ(pc->chip.bits_in(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(pc->word("ClockLevel"), 0);
}

TEST_F(PinTest, ReadingBitsPulsesOnceWithDtrOn) {
    Set(CLOCK, 1);
    Set(CLOCK, 0);  // start sequence: VPP on from here
    pc->chip.script({0, 1});
    size_t before = Pulses();
    // SETPIN(CLOCK, 1) then GETPIN(DATA): one pulse with DTR on; a second
    // GETPIN(DATA) gives the same bit without a pulse; CLOCK 0 adds none.
    Set(CLOCK, 1);
    emu::CallResult first = Get(DATA, false);
    emu::CallResult second = Get(DATA, false);
    Set(CLOCK, 0);
    EXPECT_EQ(Pulses(), before + 1);
    EXPECT_TRUE(pc->chip.clocked().back().dtr);
    EXPECT_EQ(first.regs.ax(), 0);
    EXPECT_EQ(second.regs.ax(), 0);
    EXPECT_TRUE(first.regs.eflags & emu::kFlagIF) << "a read that pulses comes back with interrupts on";
    EXPECT_FALSE(second.regs.eflags & emu::kFlagIF);
    EXPECT_EQ(pc->word("ClockLevel"), 0);

    // SETPIN(DATA, 1), CLOCK 1, CLOCK 0, then GETPIN(DATA): one pulse, and
    // the read gives that pulse's read-back.
    Set(DATA, 1);
    Set(CLOCK, 1);
    Set(CLOCK, 0);
    EXPECT_EQ(Get(DATA).regs.ax(), 1);
    EXPECT_EQ(Pulses(), before + 2);
}

TEST_F(PinTest, PowerUpProbesAgainAndClearsThePins) {
    std::vector<std::vector<Step>> runs;
    for (uint16_t value : {0, 1}) {
        SCOPED_TRACE(value);
        Set(CLOCK, 1);
        Set(CLOCK, 0);
        Set(DATA, 1);
        Set(CLOCK, 1);
        pc->m.ports().system_control().value = 0xF3;
        pc->log_from_here();
        emu::CallResult r = Set(VCC, value, false);
        EXPECT_TRUE(r.regs.eflags & emu::kFlagIF);
        runs.push_back(Steps(pc->log()));
        EXPECT_EQ(pc->m.ports().system_control().value, 0xF2) << "only the timer 2 gate is cleared";
        EXPECT_EQ(pc->word("ClockLevel"), 0);
        EXPECT_EQ(pc->byte("DataLevel"), 0);
        EXPECT_EQ(pc->byte("LineMode"), 1);
        // No pulse: CLOCK is low after the power-up.
        size_t before = Pulses();
        Set(CLOCK, 0);
        EXPECT_EQ(Pulses(), before);
    }
    // SETPIN(VCC, 0) does what SETPIN(VCC, 1) does: the probe, then 61h.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        EXPECT_EQ(runs[0][i].access.port, runs[1][i].access.port);
        EXPECT_EQ(runs[0][i].access.value, runs[1][i].access.value);
    }
    std::vector<Expect> want = ProbeOpening();
    AddClockPulses(want);
    AddEchoSteps(want, 10);
    for (Expect e : {Out(LCR, 0x80), Out(0, 0x01), Out(1, 0x00), Out(LCR, 0x03), Expect{0x61, false, -1, 0},
                     Expect{0x61, true, 0xF2, 0}})
        want.push_back(e);
    EXPECT_TRUE(StepsMatch(runs[1], want));
}

// Installed with HIGH, the power-up turns break (the programming voltage)
// on and waits PitDelay(4000), also when its probe failed.
TEST_F(PinTest, PowerUpWithHighAppliesTheVoltage) {
    for (bool probe_fails : {false, true}) {
        SCOPED_TRACE(probe_fails ? "probe fails" : "probe succeeds");
        Start("3F8 HIGH");
        if (probe_fails) {
            pc->programmer.set_target(&pc->wiring);
            pc->wiring.set_wiring(emu::Wiring::kCtsAlwaysOn);
        }
        pc->log_from_here();
        Set(VCC, 1);
        std::vector<Step> steps = Steps(pc->log());
        size_t lcr = steps.size() - 3;
        ASSERT_GE(steps.size(), 3u);
        EXPECT_TRUE(StepsMatch(std::vector<Step>(steps.begin() + lcr, steps.end()),
                               {Out(LCR, 0x43, -1), Expect{0x61, false, -1, 0}, Expect{0x61, true, -1, 0}}));
        EXPECT_GE(ClocksBetween(steps[lcr].access.time, steps[lcr + 1].access.time), 240001u);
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
    Set(VCC, 1);
    ASSERT_EQ(pc->byte("LineMode"), 0);
    pc->set_byte("LastReadBit", 1);
    pc->log_from_here();
    Set(SDA, 1, false);
    Set(SCL, 1, false);
    Set(CLOCK, 1, false);
    emu::CallResult low = Set(CLOCK, 0, false);
    EXPECT_FALSE(low.regs.eflags & emu::kFlagIF);
    Set(CLOCK, 1, false);
    emu::CallResult data = Get(DATA, false);
    EXPECT_FALSE(data.regs.eflags & emu::kFlagIF);
    EXPECT_EQ(data.regs.ax(), 1);
    EXPECT_EQ(Get(SDA).regs.ax(), 0);
    EXPECT_TRUE(pc->log().empty());
}

// The deepest calls: the power-up's probe and a read that runs the start
// sequence. Part of every test above too; here the figure is recorded.
TEST_F(PinTest, StackUseStaysWithinThirtyBytes) {
    int set_max = 0, get_max = 0;
    for (uint16_t pin : {VCC, DATA, CLOCK, SDA, SCL, GND}) {
        set_max = std::max<int>(set_max, Set(pin, 1).stack_used);
        set_max = std::max<int>(set_max, Set(pin, 0).stack_used);
    }
    Set(VCC, 1);
    Set(CLOCK, 1);
    get_max = std::max<int>(get_max, Get(DATA).stack_used);  // start sequence and a pulse
    Set(DATA, 1);
    Set(CLOCK, 1);
    set_max = std::max<int>(set_max, Set(CLOCK, 0).stack_used);
    for (uint16_t pin : {SDA, DATA, SCL})
        get_max = std::max<int>(get_max, Get(pin).stack_used);
    RecordProperty("setpin_stack_bytes", set_max);
    RecordProperty("getpin_stack_bytes", get_max);
    EXPECT_LE(set_max, 30);
    EXPECT_LE(get_max, 30);
}

}  // namespace
