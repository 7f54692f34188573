// The devices together, driven the way the programmer driver drives them:
// busy waits on timer channel 0, the probe's pulse and echo test, the
// start sequence that raises VPP, and bits clocked with read-back. A
// stand-in written here in C++ over the port bus, so that what the driver
// relies on from the devices is checked without the CPU.
#include <gtest/gtest.h>

#include "emu/devices/pit.h"
#include "emu/chips/programmer_model.h"
#include "emu/chips/programmer_target.h"
#include "emu/devices/timebase.h"
#include "emu/devices/uart.h"

using namespace emu;

namespace {

constexpr uint16_t kCom1 = 0x3F8, kTimer0 = 0x40;
constexpr Picos kUs = kPicosPerMicro, kMs = kPicosPerMilli;

struct Pc {
    Pit pit;
    Uart uart{kCom1};
    ProgrammerModel programmer;
    Picos io_cost = 1 * kUs;  // an ISA port access on an 8 MHz AT
    Picos t = 5 * kMs;

    explicit Pc(ProgrammerTarget* target, ProgrammerTiming timing = {}) : programmer(target, timing) {
        uart.attach(&programmer);
    }

    uint8_t in(uint16_t port) {
        t += io_cost;
        return port < 0x100 ? pit.in(port, t) : uart.in(port, t);
    }
    void out(uint16_t port, uint8_t value) {
        t += io_cost;
        uart.out(port, value, t);
    }
    // Wait until the low byte of the count has fallen by `fall` + 1.
    void wait_fall(uint8_t fall) {
        uint8_t target = static_cast<uint8_t>(in(kTimer0)-fall);
        in(kTimer0);
        for (;;) {
            uint8_t low = in(kTimer0);
            in(kTimer0);
            if (static_cast<uint8_t>(low - target) & 0x80)
                return;
        }
    }
    void bit_wait() { wait_fall(17); }
    void pit_delay(uint32_t units) {
        uint8_t target = in(kTimer0);
        in(kTimer0);
        while (units--) {
            target = static_cast<uint8_t>(target - 120);
            for (;;) {
                uint8_t low = in(kTimer0);
                in(kTimer0);
                if (static_cast<uint8_t>(low - target) & 0x80)
                    break;
            }
        }
    }
    void phase_sync() {
        for (;;) {
            uint8_t r[5];
            for (uint8_t& b : r)
                b = in(kTimer0);
            if (static_cast<uint8_t>(r[2] - r[4]) < static_cast<uint8_t>(r[1] - r[3]))
                return;
        }
    }
    bool cts() { return in(kCom1 + 6) & 0x10; }

    // 0 found, 2 no answer; the port is given back on failure.
    int probe() {
        phase_sync();
        uint8_t lcr = in(kCom1 + 3), mcr = in(kCom1 + 4);
        out(kCom1 + 2, 0x06);
        out(kCom1 + 3, 0x03);
        uint8_t ier = in(kCom1 + 1);
        out(kCom1 + 1, 0x00);
        out(kCom1 + 4, 0x00);
        bit_wait();
        bool ok = !cts();
        for (int i = 0; ok && i < 21; ++i) {
            out(kCom1 + 4, i % 2 ? 0x03 : 0x01);
            bit_wait();
        }
        for (int k = 1; ok && k <= 10; ++k) {
            bool dtr = k % 2;
            out(kCom1 + 4, dtr);
            bit_wait();
            ok = cts() == dtr;
        }
        if (!ok) {
            out(kCom1 + 1, ier);
            out(kCom1 + 3, lcr);
            out(kCom1 + 4, mcr);
            return 2;
        }
        out(kCom1 + 3, 0x80);
        out(kCom1 + 0, 0x01);
        out(kCom1 + 1, 0x00);
        out(kCom1 + 3, 0x03);
        return 0;
    }
    void start_sequence() {
        out(kCom1 + 3, 0x43);
        pit_delay(4000);
        out(kCom1 + 3, 0x03);
        for (int i = 0; i < 3; ++i) {
            out(kCom1, 0x00);
            while (!(in(kCom1 + 5) & 0x20)) {
            }
        }
        out(kCom1 + 3, 0x43);
        pit_delay(2);
    }
    bool clock_bit(bool b) {
        out(kCom1 + 4, b | 0x02);
        bit_wait();
        bool read = cts();
        out(kCom1 + 4, b & read);
        bit_wait();
        if (read != b)
            for (int i = 0; i < 4; ++i)
                bit_wait();
        return read;
    }
};

TEST(DriverContract, ProbeTellsAWorkingProgrammerFromFaults) {
    struct Case {
        Wiring wiring;
        int status;
    };
    for (Case c : {Case{Wiring::kReleases, 0}, Case{Wiring::kStuckHigh, 0}, Case{Wiring::kStuckLow, 2},
                   Case{Wiring::kCtsAlwaysOn, 2}, Case{Wiring::kCtsFollowsRts, 2}}) {
        for (int mode : {2, 3}) {
            FixedTarget target(c.wiring);
            Pc pc(&target);
            pc.pit.set_mode(mode);
            pc.uart.out(kCom1 + 3, 0x1B, 0);  // what some other program left
            pc.uart.out(kCom1 + 4, 0x0B, 0);
            EXPECT_EQ(pc.probe(), c.status) << "wiring " << int(c.wiring) << " mode " << mode;
            if (c.status == 0) {
                EXPECT_EQ(pc.uart.divisor(), 1);
                EXPECT_EQ(pc.uart.lcr(), 0x03);
                EXPECT_EQ(pc.uart.mcr(), 0x00);
            } else {
                EXPECT_EQ(pc.uart.lcr(), 0x1B);
                EXPECT_EQ(pc.uart.mcr(), 0x0B);
            }
            EXPECT_TRUE(pc.pit.next_read_is_low());
        }
    }
}

// Each line change is followed by a BitWait before CTS is read: 7.5 us in
// mode 3, 15 us in mode 2. A slower line fails the probe's echo test.
TEST(DriverContract, ProbeWaitsForTheLineToSettle) {
    struct Case {
        int mode;
        Picos settle;
        int status;
    };
    for (Case c : {Case{3, 6 * kUs, 0}, Case{3, 12 * kUs, 2}, Case{2, 12 * kUs, 0}, Case{2, 25 * kUs, 2}}) {
        FixedTarget target;
        Pc pc(&target, {1 * kMs, 100 * kUs, c.settle});
        pc.pit.set_mode(c.mode);
        EXPECT_EQ(pc.probe(), c.status) << "mode " << c.mode << " settle " << c.settle;
    }
}

TEST(DriverContract, ShortestWaitsMatchTheTimerMode) {
    // With reads 1 us apart a BitWait ends within one poll after its limit
    // of 18 counts: 9 clocks in mode 3, 18 in mode 2.
    for (int mode : {2, 3}) {
        FixedTarget target;
        Pc pc(&target);
        pc.pit.set_mode(mode);
        pc.phase_sync();
        Picos start = pc.t + pc.io_cost;  // the first read of the wait
        pc.bit_wait();
        Picos least = PitClockTime(mode == 3 ? 9 : 18);
        EXPECT_GE(pc.t - start, least - 2 * pc.io_cost) << mode;
        EXPECT_LE(pc.t - start, least + 2 * pc.io_cost) << mode;
    }
}

TEST(DriverContract, StartSequenceRaisesVppOnceAndBitsGoInUnderIt) {
    ShiftRegisterTarget chip;
    chip.script({1, 0, 0, 1});
    Pc pc(&chip);
    ASSERT_EQ(pc.probe(), 0);
    EXPECT_EQ(chip.clocked().size(), 10u);  // the probe's pulses, without VPP
    Picos break_on = pc.t + pc.io_cost;
    pc.start_sequence();
    const bool sent[] = {1, 1, 0, 1};
    const bool want[] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pc.clock_bit(sent[i]), want[i]) << i;
    EXPECT_TRUE(pc.programmer.vpp_at(pc.t));
    ASSERT_EQ(pc.programmer.vpp_edges().size(), 1u);
    EXPECT_EQ(pc.programmer.vpp_edges()[0].time, break_on + 1 * kMs);
    EXPECT_EQ(chip.value_in(0, 4), 0xDu);
    // The break lasted PitDelay(4000): at least 201.1 ms in mode 3.
    ASSERT_EQ(pc.uart.sent().size(), 3u);
    EXPECT_GT(pc.uart.sent()[0].start - break_on, 201100 * kUs);
    EXPECT_EQ(pc.uart.sent()[2].start, pc.uart.sent()[0].start + UartHalfBitsTime(1, 40));
}

}  // namespace
