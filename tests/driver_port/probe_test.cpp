// ProbeProgrammer on the real compiled code against the programmer's line
// model: the set-up it leaves, the faults it tells apart from a working
// programmer with the port given back as found, no port at all, and a
// timer that does not count.
#include <gtest/gtest.h>

#include "port_log.h"
#include "port_pc.h"
#include "steps_match.h"

using namespace driver_port_test;

namespace {

// A UART as some other program left it: interrupts on, DLAB set, OUT2 and
// both modem lines on, divisor 12 (9600 bit/s).
void leave_uart_in_use(PortPc& pc) {
    emu::Picos t = pc.m.now();
    pc.uart.out(kCom + LCR, 0x80, t);
    pc.uart.out(kCom + 0, 12, t);
    pc.uart.out(kCom + 1, 0, t);
    pc.uart.out(kCom + LCR, 0x03, t);
    pc.uart.out(kCom + IER, 0x05, t);
    pc.uart.out(kCom + MCR, 0x0B, t);
    pc.uart.out(kCom + LCR, 0x9B, t);
}

TEST(Probe, FindsTheProgrammerAndSetsTheUartUp) {
    PortPc pc;
    ASSERT_TRUE(pc.start());
    leave_uart_in_use(pc);
    pc.set_byte("ModemControlShadow", 0x03);
    pc.log_from_here();
    emu::CallResult r = pc.call(kProbe, 0, /*interrupts=*/false);
    ASSERT_TRUE(r.ok());

    std::vector<Expect> want = probe_opening();
    add_clock_pulses(want);
    add_echo_steps(want, 10);
    for (Expect e : {out_at(LCR, 0x80), out_at(0, 0x01), out_at(1, 0x00), out_at(LCR, 0x03)})
        want.push_back(e);
    EXPECT_TRUE(steps_match(port_steps(pc.log()), want));
    // The echo test saw CTS follow DTR: on, off, on, ... off.
    std::vector<Step> steps = port_steps(pc.log());
    for (int k = 1; k <= 10; k++)
        EXPECT_EQ(bool(steps[8 + 21 + 2 * k - 1].access.value & 0x10), bool(k & 1)) << "echo step " << k;

    EXPECT_EQ(pc.uart.mcr(), 0x00);
    EXPECT_EQ(pc.uart.lcr(), 0x03);
    EXPECT_EQ(pc.uart.divisor(), 1);
    EXPECT_EQ(pc.uart.ier(), 0x00);
    EXPECT_FALSE(pc.uart.fifo_enabled());
    EXPECT_EQ(pc.byte("ProbeStatus"), 0);
    EXPECT_EQ(pc.byte("LineMode"), 1);
    EXPECT_EQ(pc.byte("ModemControlShadow"), 0);
    EXPECT_EQ(r.regs.ax(), 0);
    // The phase sync enables interrupts, also when they were off.
    EXPECT_TRUE(r.regs.bx() & emu::kFlagIF);
    EXPECT_TRUE(pc.pit.next_read_is_low());
}

// Faults that must fail the probe: where it stops, and the port given back
// (FIFOs off, then IER, LCR and MCR as found; the divisor untouched).
TEST(Probe, FaultsFailWithThePortGivenBack) {
    struct Case {
        const char* name;
        emu::Wiring wiring;
        int echo_steps;  // -1: fails at the check with both lines off
    } cases[] = {
        {"CTS on with DTR and RTS off", emu::Wiring::kCtsAlwaysOn, -1},
        {"CTS stuck at 0", emu::Wiring::kStuckLow, 1},
        {"CTS follows RTS", emu::Wiring::kCtsFollowsRts, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortPc pc;
        ASSERT_TRUE(pc.start());
        leave_uart_in_use(pc);
        pc.wiring.set_wiring(c.wiring);
        pc.set_byte("LineMode", 2);
        pc.set_byte("ModemControlShadow", 0x03);
        pc.log_from_here();
        ASSERT_TRUE(pc.call(kProbe).ok());

        std::vector<Expect> want = probe_opening();
        if (c.echo_steps >= 0) {
            add_clock_pulses(want);
            add_echo_steps(want, c.echo_steps);
        }
        for (Expect e : {out_at(FCR, 0x00), out_at(IER, 0x05), out_at(LCR, 0x9B), out_at(MCR, 0x0B)})
            want.push_back(e);
        EXPECT_TRUE(steps_match(port_steps(pc.log()), want));

        EXPECT_EQ(pc.uart.ier(), 0x05);
        EXPECT_EQ(pc.uart.lcr(), 0x9B);
        EXPECT_EQ(pc.uart.mcr(), 0x0B);
        EXPECT_EQ(pc.uart.divisor(), 12);
        EXPECT_FALSE(pc.uart.fifo_enabled());
        EXPECT_EQ(pc.byte("ProbeStatus"), 2);
        EXPECT_EQ(pc.byte("LineMode"), 0);
        EXPECT_EQ(pc.byte("ModemControlShadow"), 0x03) << "only a successful probe clears the shadow";
    }
}

TEST(Probe, WiringThatStillEchoesSucceeds) {
    // An output stuck at 1 releases the open-drain line, as a working chip.
    PortPc pc;
    ASSERT_TRUE(pc.start());
    pc.wiring.set_wiring(emu::Wiring::kStuckHigh);
    EXPECT_EQ(pc.ax(kProbe), 0);
    EXPECT_EQ(pc.byte("LineMode"), 1);
}

TEST(Probe, NoPortAddressTouchesNoPort) {
    PortPc pc;
    ASSERT_TRUE(pc.start("0"));
    pc.set_byte("LineMode", 2);
    pc.log_from_here();
    emu::CallResult r = pc.call(kProbe, 0, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.regs.ax(), 1);
    EXPECT_EQ(pc.byte("ProbeStatus"), 1);
    EXPECT_EQ(pc.byte("LineMode"), 0);
    EXPECT_TRUE(non_timer(pc.log()).empty());
    EXPECT_TRUE(r.regs.bx() & emu::kFlagIF);
}

TEST(Probe, AgainAfterSuccessStartsTheLineAfresh) {
    PortPc pc;
    ASSERT_TRUE(pc.start());
    ASSERT_EQ(pc.ax(kProbe), 0);
    pc.call(kClockBit, 1);
    ASSERT_EQ(pc.byte("LineMode"), 2);
    pc.call(kSetDtr, 1);
    ASSERT_EQ(pc.ax(kProbe), 0);
    EXPECT_EQ(pc.byte("LineMode"), 1);
    EXPECT_EQ(pc.byte("ModemControlShadow"), 0);
}

// Channel 0 frozen: every read gives the same byte.
class StoppedTimer : public emu::IoDevice {
public:
    uint8_t in(uint16_t, emu::Picos) override { return 0x5A; }
    void out(uint16_t, uint8_t, emu::Picos) override {}
};

// Decision: a timer that does not count cannot hang the machine. The phase
// sync gives up after 65,535 passes (with interrupts enabled again) and the
// probe then fails without touching the port: no wait could be timed. A
// BitWait or a PitDelay unit gives up after 1,048,576 polls, and a PitDelay
// whose unit gave up ends there.
TEST(StoppedTimerBounds, ProbeFailsAndWaitsEnd) {
    PortPc pc;
    ASSERT_TRUE(pc.start());
    StoppedTimer stopped;
    pc.m.ports().attach(0x40, 0x43, &stopped);

    pc.log_from_here();
    emu::CallResult r = pc.call(kProbe, 0, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(pc.byte("ProbeStatus"), 2);
    EXPECT_EQ(pc.byte("LineMode"), 0);
    EXPECT_TRUE(non_timer(pc.log()).empty());
    EXPECT_EQ(count_reads(pc.log(), kPit), 5u * 65535);
    EXPECT_TRUE(r.regs.bx() & emu::kFlagIF);

    for (Fn fn : {kBitWait, kPitDelay}) {
        pc.log_from_here();
        ASSERT_TRUE(pc.call(fn, 4000, false).ok());
        EXPECT_EQ(count_reads(pc.log(), kPit), 2u + 2u * 0x100000) << "fn " << fn;
    }
}

}  // namespace
