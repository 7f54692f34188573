// Channel 0 of the 8253/8254 as the BIOS leaves it, checked against the
// datasheet's counting rules and read/latch protocol.
#include <gtest/gtest.h>

#include "emu/devices/pit.h"
#include "emu/devices/timebase.h"

using namespace emu;

namespace {

constexpr uint16_t kCh0 = 0x40, kCtl = 0x43;

// Reads the live count as the driver does: low byte, then high byte.
uint16_t read_pair(Pit& pit, Picos t) {
    uint8_t lo = pit.in(kCh0, t);
    uint8_t hi = pit.in(kCh0, t);
    return static_cast<uint16_t>(lo | hi << 8);
}

struct CountCase {
    int mode;
    Picos time;
    uint16_t count;
};

std::ostream& operator<<(std::ostream& os, const CountCase& c) {
    return os << "mode " << c.mode << " at " << c.time << " ps";
}

class PitCount : public testing::TestWithParam<CountCase> {};

TEST_P(PitCount, ReadsExactCountAtTime) {
    const CountCase& c = GetParam();
    Pit pit;
    pit.set_mode(c.mode);
    EXPECT_EQ(pit.count_at(c.time), c.count);
    EXPECT_EQ(read_pair(pit, c.time), c.count);
}

// Reload 65,536 (written as 0). Mode 3 falls by 2 per clock through the even
// values, twice per 65,536-clock period; mode 2 falls by 1 per clock.
INSTANTIATE_TEST_SUITE_P(
    Reload65536, PitCount,
    testing::Values(CountCase{3, 0, 0x0000}, CountCase{3, PitClockTime(1), 0xFFFE},
                    CountCase{3, PitClockTime(1) - 1, 0x0000}, CountCase{3, PitClockTime(2), 0xFFFC},
                    CountCase{3, PitClockTime(32767), 0x0002},
                    CountCase{3, PitClockTime(32768), 0x0000},  // second half period
                    CountCase{3, PitClockTime(32769), 0xFFFE}, CountCase{3, PitClockTime(65535), 0x0002},
                    CountCase{3, PitClockTime(65536), 0x0000},  // full period: wrap
                    CountCase{3, PitClockTime(65541), 0xFFF6}, CountCase{2, 0, 0x0000},
                    CountCase{2, PitClockTime(1), 0xFFFF}, CountCase{2, PitClockTime(255), 0xFF01},
                    CountCase{2, PitClockTime(256), 0xFF00}, CountCase{2, PitClockTime(65535), 0x0001},
                    CountCase{2, PitClockTime(65536), 0x0000}, CountCase{2, PitClockTime(65537), 0xFFFF},
                    // One second is exactly 1,193,182 clocks; 1 ps earlier is one fewer.
                    CountCase{2, kPicosPerSecond, 0xCB22}, CountCase{2, kPicosPerSecond - 1, 0xCB23},
                    CountCase{3, kPicosPerSecond, 0x9644}, CountCase{3, kPicosPerSecond - 1, 0x9646},
                    // Ten hours: t * f overflows 64 bits; the count must still be exact.
                    CountCase{2, 36000 * kPicosPerSecond, 0x8D40}, CountCase{3, 36000 * kPicosPerSecond, 0x1A80}));

TEST(Pit, ClockTimeIsFirstInstantOfEachClock) {
    for (uint64_t n : {1ull, 2ull, 1193181ull, 1193182ull, 1193183ull, 4294967296ull}) {
        EXPECT_EQ(PitClocksAt(PitClockTime(n)), n);
        EXPECT_EQ(PitClocksAt(PitClockTime(n) - 1), n - 1);
    }
}

TEST(Pit, PhaseOffsetShiftsTheCount) {
    Pit pit;
    pit.set_mode(2);
    pit.set_phase(0x1234);
    EXPECT_EQ(pit.count_at(0), 0x10000 - 0x1234);
    EXPECT_EQ(pit.count_at(PitClockTime(0x10000 - 0x1234)), 0x0000);
}

TEST(Pit, UnlatchedReadsAlternateLowAndHighOfTheLiveCount) {
    Pit pit;
    pit.set_mode(2);
    EXPECT_TRUE(pit.next_read_is_low());
    // The high byte comes from the count at its own read time.
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0101)), 0xFF);  // low of FEFFh
    EXPECT_FALSE(pit.next_read_is_low());
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0201)), 0xFD);  // high of FDFFh
    EXPECT_TRUE(pit.next_read_is_low());
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0201)), 0xFF);
    EXPECT_EQ(pit.low_reads(), 2u);
    EXPECT_EQ(pit.high_reads(), 1u);
}

TEST(Pit, LatchFreezesCountUntilBothBytesRead) {
    Pit pit;
    pit.set_mode(2);
    pit.out(kCtl, 0x00, PitClockTime(0x0010));  // latch channel 0: FFF0h
    EXPECT_TRUE(pit.latched());
    // A second latch before the first is read changes nothing.
    pit.out(kCtl, 0x00, PitClockTime(0x0500));
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0800)), 0xF0);
    EXPECT_TRUE(pit.latched());
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0900)), 0xFF);
    EXPECT_FALSE(pit.latched());
    // Live again.
    EXPECT_EQ(read_pair(pit, PitClockTime(0x0A00)), 0xF600);
}

TEST(Pit, LatchBetweenLowAndHighEndsWithTheHighByte) {
    Pit pit;
    pit.set_mode(2);
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0102)), 0xFE);  // live low of FEFEh
    pit.out(kCtl, 0x00, PitClockTime(0x0300));            // latch FD00h
    EXPECT_EQ(pit.in(kCh0, PitClockTime(0x0400)), 0xFD);  // latched high
    EXPECT_FALSE(pit.latched());
    EXPECT_TRUE(pit.next_read_is_low());
}

TEST(Pit, ControlWordResetsFlipFlopAndReprograms) {
    Pit pit;
    pit.in(kCh0, 0);
    ASSERT_FALSE(pit.next_read_is_low());
    Picos t = PitClockTime(1000);
    pit.out(kCtl, 0x34, t);  // channel 0, low/high, mode 2
    EXPECT_TRUE(pit.next_read_is_low());
    EXPECT_EQ(pit.mode(), 2);
    pit.out(kCh0, 0xE8, t);  // reload 1000
    pit.out(kCh0, 0x03, t);
    EXPECT_EQ(pit.reload(), 1000u);
    EXPECT_EQ(pit.count_at(t), 1000);
    EXPECT_EQ(pit.count_at(t + PitClockTime(1)), 999);
    EXPECT_EQ(pit.count_at(PitClockTime(1999)), 1);
    EXPECT_EQ(pit.count_at(PitClockTime(2000)), 1000);

    pit.out(kCtl, 0x36, t);  // mode 3, same reload: by 2, twice per period
    pit.out(kCh0, 0xE8, t);
    pit.out(kCh0, 0x03, t);
    EXPECT_EQ(pit.mode(), 3);
    EXPECT_EQ(pit.count_at(PitClockTime(1001)), 998);
    EXPECT_EQ(pit.count_at(PitClockTime(1499)), 2);
    EXPECT_EQ(pit.count_at(PitClockTime(1500)), 1000);
    EXPECT_TRUE(pit.output_at(PitClockTime(1499)));
    EXPECT_FALSE(pit.output_at(PitClockTime(1500)));
    EXPECT_TRUE(pit.output_at(PitClockTime(2000)));
}

TEST(Pit, CountHoldsFromControlWordUntilNewCount) {
    Pit pit;
    pit.set_mode(2);
    pit.out(kCtl, 0x34, PitClockTime(5));
    EXPECT_EQ(pit.count_at(PitClockTime(500)), 0xFFFB);
    pit.out(kCh0, 0x00, PitClockTime(600));
    EXPECT_EQ(pit.count_at(PitClockTime(700)), 0xFFFB);  // only the low byte so far
    pit.out(kCh0, 0x00, PitClockTime(800));
    EXPECT_EQ(pit.count_at(PitClockTime(801)), 0xFFFF);
}

// The driver's read-phase sync: five reads per pass, stop when the bytes of
// the 2nd and 4th read fell further than those of the 3rd and 5th.
int phase_sync_reads(Pit& pit, Picos& t, Picos step) {
    int reads = 0;
    for (;;) {
        uint8_t r[5];
        for (uint8_t& b : r) {
            b = pit.in(kCh0, t);
            t += step;
            ++reads;
        }
        uint8_t d1 = r[1] - r[3], d2 = r[2] - r[4];
        if (d2 < d1)
            return reads;
    }
}

TEST(Pit, ReadPhaseSyncSettlesOnTheLowByte) {
    for (int mode : {2, 3}) {
        for (bool start_high : {false, true}) {
            Pit pit;
            pit.set_mode(mode);
            Picos t = 12345 * kPicosPerMicro;
            if (start_high)
                pit.in(kCh0, t);
            int reads = phase_sync_reads(pit, t, 2 * kPicosPerMicro);
            EXPECT_EQ(reads, start_high ? 5 : 10) << "mode " << mode;
            EXPECT_TRUE(pit.next_read_is_low()) << "mode " << mode;
        }
    }
}

TEST(Pit, OutputRisesAtEachReload) {
    Pit pit;
    // From power-on: every 65,536 clocks, 54.925 ms apart.
    EXPECT_EQ(pit.next_output_rise(0), PitClockTime(65536));
    EXPECT_EQ(pit.next_output_rise(PitClockTime(65536) - 1), PitClockTime(65536));
    EXPECT_EQ(pit.next_output_rise(PitClockTime(65536)), PitClockTime(131072));
    EXPECT_TRUE(pit.output_at(PitClockTime(32767)));
    EXPECT_FALSE(pit.output_at(PitClockTime(32768)));
    pit.set_phase(100);
    EXPECT_EQ(pit.next_output_rise(0), PitClockTime(65436));
    // Reprogrammed to 1,000 clocks in mode 2 at clock 5,000.
    pit.out(kCtl, 0x34, PitClockTime(5000));
    pit.out(kCh0, 0xE8, PitClockTime(5000));
    pit.out(kCh0, 0x03, PitClockTime(5000));
    EXPECT_EQ(pit.next_output_rise(PitClockTime(5999)), PitClockTime(6000));
    EXPECT_FALSE(pit.output_at(PitClockTime(5999)));
    EXPECT_TRUE(pit.output_at(PitClockTime(6000)));
}

TEST(Pit, OtherChannelsCountOnTheirOwn) {
    Pit pit;
    pit.out(kCtl, 0x54, 0);  // channel 1, low byte only, mode 2: refresh
    pit.out(0x41, 18, 0);
    EXPECT_EQ(pit.in(0x41, PitClockTime(5)), 13);
    EXPECT_EQ(pit.in(0x41, PitClockTime(18)), 18);
    EXPECT_EQ(pit.count_at(PitClockTime(1), 0), 0xFFFE);  // channel 0 untouched
    EXPECT_EQ(pit.in(kCtl, 0), 0xFF);
}

}  // namespace
