// The 8250/16550 register set and the transmitter's TxD timeline, checked
// against the datasheets' register descriptions.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "emu/devices/line_recorder.h"
#include "emu/devices/timebase.h"
#include "emu/devices/uart.h"

using namespace emu;

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr Picos kUs = kPicosPerMicro;
using Line = LineRecorder::Line;

// A UART on COM1 at 115,200 bit/s, 8N1, with a recorder on its connector.
struct Com1 {
    Uart uart{kCom1};
    LineRecorder lines;
    Com1() {
        uart.attach(&lines);
        set_divisor(1, 0);
        lines.clear();
        uart.clear_writes();
    }
    void set_divisor(uint16_t d, Picos t) {
        uart.out(kCom1 + 3, 0x80, t);
        uart.out(kCom1 + 0, static_cast<uint8_t>(d), t);
        uart.out(kCom1 + 1, static_cast<uint8_t>(d >> 8), t);
        uart.out(kCom1 + 3, 0x03, t);
    }
    uint8_t lsr(Picos t) { return uart.in(kCom1 + 5, t); }
    // TxD edges as (time, mark) pairs.
    std::vector<std::pair<Picos, bool>> txd() const {
        std::vector<std::pair<Picos, bool>> out;
        for (const auto& e : lines.of(Line::kTxd))
            out.push_back({e.time, e.level});
        return out;
    }
};

Picos bits_time(uint16_t divisor, uint32_t half_bits) { return UartHalfBitsTime(divisor, half_bits); }

TEST(Uart, BitTimesFollowTheDivisor) {
    EXPECT_EQ(bits_time(1, 2), 8680555u);       // 115,200 bit/s
    EXPECT_EQ(bits_time(1, 20), 86805555u);     // one 8N1 character: 86.8 us
    EXPECT_EQ(bits_time(12, 20), 1041666666u);  // 9,600 bit/s
    EXPECT_EQ(bits_time(0, 2), 568888888888u);  // 0 in the latch is 65,536
}

TEST(Uart, DlabSwitchesOffsetsZeroAndOneToTheDivisorLatch) {
    Uart uart(kCom1);
    uart.out(kCom1 + 3, 0x03, 0);
    uart.out(kCom1 + 1, 0x0F, 0);  // IER
    uart.out(kCom1 + 3, 0x83, 0);  // DLAB on
    uart.out(kCom1 + 0, 0x34, 0);
    uart.out(kCom1 + 1, 0x12, 0);
    EXPECT_EQ(uart.divisor(), 0x1234);
    EXPECT_EQ(uart.ier(), 0x0F);
    EXPECT_EQ(uart.in(kCom1 + 0, 0), 0x34);
    EXPECT_EQ(uart.in(kCom1 + 1, 0), 0x12);
    EXPECT_EQ(uart.sent().size(), 0u);  // the DLL write sent nothing
    uart.out(kCom1 + 3, 0x03, 0);
    EXPECT_EQ(uart.in(kCom1 + 1, 0), 0x0F);
    uart.out(kCom1 + 1, 0xFF, 0);  // only four enable bits exist
    EXPECT_EQ(uart.in(kCom1 + 1, 0), 0x0F);
    ASSERT_EQ(uart.writes().size(), 7u);
    EXPECT_TRUE(uart.writes()[3].dlab);
    EXPECT_FALSE(uart.writes()[6].dlab);
}

// THR written with the shifter idle moves on at once; a second character
// waits in THR until the first one's stop bit ends.
TEST(Uart, ThreAndTemtFollowTheCharacterTimes) {
    for (uint16_t divisor : {1, 12}) {
        SCOPED_TRACE(divisor);
        Com1 com;
        com.set_divisor(divisor, 0);
        Picos t0 = 1000 * kUs, frame = bits_time(divisor, 20);
        EXPECT_EQ(com.lsr(t0) & 0x60, 0x60);
        com.uart.out(kCom1, 0x41, t0);
        EXPECT_EQ(com.lsr(t0) & 0x60, 0x20);  // THR empty, shifter busy
        com.uart.out(kCom1, 0x42, t0 + 10 * kUs);
        EXPECT_EQ(com.lsr(t0 + 10 * kUs) & 0x60, 0x00);
        EXPECT_EQ(com.lsr(t0 + frame - 1) & 0x60, 0x00);
        EXPECT_EQ(com.lsr(t0 + frame) & 0x60, 0x20);
        Picos two = bits_time(divisor, 40);
        EXPECT_EQ(com.lsr(t0 + two - 1) & 0x60, 0x20);
        EXPECT_EQ(com.lsr(t0 + two) & 0x60, 0x60);
        ASSERT_EQ(com.uart.sent().size(), 2u);
        EXPECT_EQ(com.uart.sent()[1].start, t0 + frame);  // no gap
        EXPECT_EQ(com.uart.sent()[1].end, t0 + two);
    }
}

struct FrameCase {
    uint8_t value;
    std::vector<std::pair<uint32_t, bool>> edges;  // half-bit offset, mark
};

// 8N1 at divisor 1: start bit, data LSB first, stop bit; idle is mark.
TEST(Uart, CharacterEdgesAtBitBoundaries) {
    const FrameCase cases[] = {
        {0x00, {{0, false}, {18, true}}},  // 9 bit times of space, then stop
        {0xFF, {{0, false}, {2, true}}},
        {0x80, {{0, false}, {16, true}}},
        {0x01, {{0, false}, {2, true}, {4, false}, {18, true}}},
        {0x55,
         {{0, false},
          {2, true},
          {4, false},
          {6, true},
          {8, false},
          {10, true},
          {12, false},
          {14, true},
          {16, false},
          {18, true}}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        Com1 com;
        Picos t0 = 5 * kUs;
        com.uart.out(kCom1, c.value, t0);
        com.uart.sync(t0 + 100 * kUs);
        std::vector<std::pair<Picos, bool>> want;
        for (auto [half, mark] : c.edges)
            want.push_back({t0 + bits_time(1, half), mark});
        EXPECT_EQ(com.txd(), want);
    }
}

TEST(Uart, FrameFormatFromLcr) {
    Com1 com;
    com.uart.out(kCom1 + 3, 0x1F, 0);  // 8 bits, even parity, 2 stop bits
    com.uart.out(kCom1, 0x01, 0);      // one 1 bit: parity bit 1
    com.uart.sync(kPicosPerMilli);
    std::vector<std::pair<Picos, bool>> want = {
        {0, false}, {bits_time(1, 2), true}, {bits_time(1, 4), false}, {bits_time(1, 18), true}};
    EXPECT_EQ(com.txd(), want);
    EXPECT_EQ(com.uart.sent()[0].end, bits_time(1, 24));  // 1 + 8 + 1 + 2 bits
}

TEST(Uart, BreakHoldsSpaceOverACharacterInProgress) {
    Com1 com;
    Picos t0 = 10 * kUs;
    com.uart.out(kCom1, 0x00, t0);
    com.uart.out(kCom1 + 3, 0x43, t0 + bits_time(1, 6));   // break during the data
    com.uart.out(kCom1 + 3, 0x03, t0 + bits_time(1, 40));  // long after the stop bit
    std::vector<std::pair<Picos, bool>> want = {{t0, false}, {t0 + bits_time(1, 40), true}};
    EXPECT_EQ(com.txd(), want);
    EXPECT_TRUE(com.uart.txd_line());
}

TEST(Uart, CharacterBitsShowOnlyWhileBreakIsOff) {
    Com1 com;
    com.uart.out(kCom1 + 3, 0x43, 0);
    com.uart.out(kCom1, 0xF0, 0);                    // data 0000 1111 LSB first
    com.uart.out(kCom1 + 3, 0x03, bits_time(1, 7));  // break off in data bit 2 (0)
    com.uart.sync(kPicosPerMilli);
    std::vector<std::pair<Picos, bool>> want = {{0, false}, {bits_time(1, 10), true}};
    EXPECT_EQ(com.txd(), want);
}

// The driver's start sequence: break off, three 00h characters back to
// back paced by THRE, break on again while the third one is sent.
TEST(Uart, BackToBackZerosLeaveOnlyShortMarks) {
    Com1 com;
    Picos t = 0;
    com.uart.out(kCom1 + 3, 0x43, t);
    t += 201 * kPicosPerMilli;
    com.uart.out(kCom1 + 3, 0x03, t);
    Picos off = t;
    Picos first = 0;
    for (int i = 0; i < 3; ++i) {
        t += 3 * kUs;
        com.uart.out(kCom1, 0x00, t);
        if (i == 0)
            first = t;
        do
            t += 2 * kUs;
        while (!(com.lsr(t) & 0x20));
    }
    com.uart.out(kCom1 + 3, 0x43, t);
    com.uart.sync(t + kPicosPerMilli);
    std::vector<std::pair<Picos, bool>> want = {{0, false},
                                                {off, true},
                                                {first, false},
                                                {first + bits_time(1, 18), true},
                                                {first + bits_time(1, 20), false},
                                                {first + bits_time(1, 38), true},
                                                {first + bits_time(1, 40), false}};  // exact grid
    EXPECT_EQ(com.txd(), want);
    EXPECT_GT(t, first + bits_time(1, 40));  // break came back during the third
    EXPECT_LT(t, first + bits_time(1, 58));
}

TEST(Uart, DtrIsReportedBeforeRtsAndOnlyOnChange) {
    Com1 com;
    com.uart.out(kCom1 + 4, 0x03, 7);
    com.uart.out(kCom1 + 4, 0x03, 8);
    com.uart.out(kCom1 + 4, 0x01, 9);
    com.uart.out(kCom1 + 4, 0x00, 10);
    std::vector<std::pair<Line, bool>> got;
    for (const auto& e : com.lines.events())
        if (e.line != Line::kCts)
            got.push_back({e.line, e.level});  // skip CTS samples
    std::vector<std::pair<Line, bool>> want = {
        {Line::kDtr, true}, {Line::kRts, true}, {Line::kRts, false}, {Line::kDtr, false}};
    EXPECT_EQ(got, want);
}

TEST(Uart, MsrDeltaCtsLatchesAChangeUntilRead) {
    Com1 com;
    EXPECT_EQ(com.uart.in(kCom1 + 6, 1), 0x00);
    com.lines.cts_level = true;
    EXPECT_EQ(com.uart.in(kCom1 + 6, 2), 0x11);  // CTS and delta-CTS
    EXPECT_EQ(com.uart.in(kCom1 + 6, 3), 0x10);
    // A change seen at an MCR write is kept for the next MSR read.
    com.lines.cts_level = false;
    com.uart.out(kCom1 + 4, 0x01, 4);
    com.lines.cts_level = true;
    EXPECT_EQ(com.uart.in(kCom1 + 6, 5), 0x11);
    com.uart.set_modem_inputs(true, true, true);
    EXPECT_EQ(com.uart.in(kCom1 + 6, 6), 0xFA);  // DCD RI DSR CTS, DDCD DDSR
    com.uart.set_modem_inputs(false, false, false);
    EXPECT_EQ(com.uart.in(kCom1 + 6, 7), 0x1E);  // RI's trailing edge: TERI
}

TEST(Uart, LoopbackReflectsMcrAndIdlesTheConnector) {
    Com1 com;
    com.uart.out(kCom1 + 4, 0x03, 10);  // DTR, RTS on the line
    com.lines.clear();
    com.uart.out(kCom1 + 4, 0x1E, 20);  // loopback with RTS, OUT1, OUT2
    EXPECT_FALSE(com.uart.dtr_line());
    EXPECT_FALSE(com.uart.rts_line());
    EXPECT_EQ(com.uart.in(kCom1 + 6, 21) & 0xF0, 0xD0);  // CTS RI DCD
    com.uart.out(kCom1 + 4, 0x11, 22);
    EXPECT_EQ(com.uart.in(kCom1 + 6, 23), 0x2F);  // DSR; DCTS DDSR TERI DDCD
    // The device saw both lines drop and nothing after; CTS is not asked.
    auto dtr = com.lines.of(Line::kDtr), rts = com.lines.of(Line::kRts);
    ASSERT_EQ(dtr.size(), 1u);
    ASSERT_EQ(rts.size(), 1u);
    EXPECT_FALSE(dtr[0].level);
    EXPECT_FALSE(rts[0].level);
    EXPECT_EQ(com.lines.count(Line::kCts), 0u);
    // A character goes round inside the chip, not onto TxD, even in break.
    com.uart.out(kCom1 + 3, 0x43, 30);
    com.uart.out(kCom1, 0x5A, 30);
    EXPECT_EQ(com.lsr(30 + bits_time(1, 20)) & 0x01, 0x01);
    EXPECT_EQ(com.uart.in(kCom1, 31 + bits_time(1, 20)), 0x5A);
    EXPECT_EQ(com.lsr(32 + bits_time(1, 20)) & 0x01, 0x00);
    EXPECT_EQ(com.lines.count(Line::kTxd), 0u);
    // Leaving loopback puts the outputs and the break back on the line.
    com.uart.out(kCom1 + 4, 0x03, 40 + bits_time(1, 20));
    EXPECT_TRUE(com.uart.dtr_line());
    EXPECT_FALSE(com.uart.txd_line());
}

TEST(Uart, InterruptIdentification) {
    struct Case {
        Uart::Kind kind;
        uint8_t fcr;
        uint8_t iir_idle;
    };
    for (Case c : {Case{Uart::k16550, 0x07, 0xC1}, Case{Uart::k16550, 0x06, 0x01}, Case{Uart::k16450, 0x07, 0x01}}) {
        Uart uart(kCom1, c.kind);
        uart.out(kCom1 + 2, c.fcr, 0);
        EXPECT_EQ(uart.in(kCom1 + 2, 0), c.iir_idle);
        // THRE interrupt: raised on enabling with THR empty, cleared by
        // reading IIR, raised again when THR empties.
        uart.out(kCom1 + 1, 0x02, 0);
        EXPECT_EQ(uart.in(kCom1 + 2, 1), (c.iir_idle & 0xC0) | 0x02);
        EXPECT_EQ(uart.in(kCom1 + 2, 2), c.iir_idle);
        uart.out(kCom1, 0x00, 3);
        EXPECT_EQ(uart.in(kCom1 + 2, 4), (c.iir_idle & 0xC0) | 0x02);
    }
}

TEST(Uart, FifoHoldsSixteenCharactersOnThe16550) {
    Com1 com;
    com.uart.out(kCom1 + 2, 0x07, 0);
    for (int i = 0; i < 20; ++i)
        com.uart.out(kCom1, static_cast<uint8_t>(i), 0);
    EXPECT_EQ(com.uart.tx_waiting(), 16u);  // one shifting, 16 queued, 3 lost
    EXPECT_EQ(com.lsr(bits_time(1, 20 * 17) - 1) & 0x60, 0x20);
    EXPECT_EQ(com.lsr(bits_time(1, 20 * 17)) & 0x60, 0x60);
    EXPECT_EQ(com.uart.sent().size(), 17u);
    com.uart.out(kCom1 + 2, 0x06, kPicosPerMilli * 10);  // FIFOs off
    EXPECT_FALSE(com.uart.fifo_enabled());
}

TEST(Uart, ScratchRegisterByKind) {
    for (auto [kind, read] :
         {std::pair{Uart::k8250, 0xFF}, std::pair{Uart::k16450, 0xA5}, std::pair{Uart::k16550, 0xA5}}) {
        Uart uart(0x2F8, kind);
        uart.out(0x2FF, 0xA5, 0);
        EXPECT_EQ(uart.in(0x2FF, 0), read);
    }
}

TEST(Uart, EdgesReachTheDeviceInTimeOrder) {
    Com1 com;
    com.uart.out(kCom1, 0x55, 0);
    // Reading MSR late flushes the character's edges before asking CTS.
    com.uart.in(kCom1 + 6, bits_time(1, 9));
    Picos last = 0;
    for (const auto& e : com.lines.events()) {
        EXPECT_GE(e.time, last);
        last = e.time;
    }
    EXPECT_EQ(com.lines.events().back().line, Line::kCts);
    EXPECT_EQ(com.lines.count(Line::kTxd), 5u);  // edges at halves 0,2,4,6,8
}

}  // namespace
