// Test drivers that work a chip's pins directly through the programmer
// model (DTR, RTS, break), each phase with its own length, so that a test
// can shorten exactly one of them.
#pragma once
#include <cstdint>

#include "emu/chips/programmer_model.h"
#include "emu/devices/timebase.h"

namespace emu_devices_test {

using emu::kPicosPerMicro;
using emu::kPicosPerMilli;
using emu::Picos;
using emu::ProgrammerModel;

constexpr Picos kNs = 1000, kUs = kPicosPerMicro, kMs = kPicosPerMilli;

// An I2C master on SDA = DTR, SCL = RTS, reading SDA on CTS.
struct I2cMaster {
    struct Phases {
        Picos low = 5 * kUs;     // SCL low (includes su_dat)
        Picos high = 5 * kUs;    // SCL high
        Picos su_dat = 1 * kUs;  // SDA set to SCL rise
        Picos su_sta = 5 * kUs;  // SCL rise to START
        Picos hd_sta = 5 * kUs;  // START to SCL fall
        Picos su_sto = 5 * kUs;  // SCL rise to STOP
        Picos buf = 5 * kUs;     // after STOP
    };

    ProgrammerModel& bus;
    Picos t = 10 * kUs;
    Phases p{};

    bool scl_high = false;

    void sda(bool v) { bus.dtr(v, t); }
    void scl(bool v) {
        scl_high = v;
        bus.rts(v, t);
    }

    // From SCL low, or from the idle bus after a STOP: a START, leaving SCL low.
    void start() {
        if (!scl_high) {
            sda(true);
            t += p.low;
            scl(true);
            t += p.su_sta;
        }
        sda(false);
        t += p.hd_sta;
        scl(false);
    }
    // From SCL low: a STOP, leaving the bus idle.
    void stop() {
        t += p.low - p.su_dat;
        sda(false);
        t += p.su_dat;
        scl(true);
        t += p.su_sto;
        sda(true);
        t += p.buf;
    }
    // One clock with SDA at `bit`; returns SDA as read during SCL high.
    bool clock_bit(bool bit) {
        t += p.low - p.su_dat;
        sda(bit);
        t += p.su_dat;
        scl(true);
        t += p.high;
        bool read = bus.cts(t);
        scl(false);
        return read;
    }
    // Sends a byte; true when the chip acknowledged it.
    bool write(uint8_t byte) {
        for (int i = 7; i >= 0; --i)
            clock_bit((byte >> i) & 1);
        return !clock_bit(true);
    }
    // Reads a byte, then acknowledges it or not.
    uint8_t read(bool ack) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            byte = uint8_t(byte << 1 | clock_bit(true));
        clock_bit(!ack);
        return byte;
    }
};

// The PIC's serial programming lines: CLOCK = RTS, DATA = DTR (read on CTS),
// MCLR = VPP through the programmer's break filter.
struct PicProgrammer {
    struct Phases {
        Picos half = 2 * kUs;     // CLOCK high, and CLOCK low within a frame
        Picos setup = 500 * kNs;  // DATA set to CLOCK fall (tset1)
        Picos hold = 500 * kNs;   // CLOCK fall to the next DATA change (thld1)
        Picos gap = 2 * kUs;      // between frames (tdly1, tdly2)
    };

    ProgrammerModel& lines;
    Picos t = 10 * kUs;
    Phases p{};

    // Break on, and wait until VPP is up plus `settle`.
    void enter(Picos settle = 10 * kUs) {
        lines.dtr(false, t);
        lines.rts(false, t);
        t += 1 * kUs;
        raise_vpp(settle);
    }
    // Break on with the lines as they are.
    void raise_vpp(Picos settle = 10 * kUs) {
        lines.txd(false, t);
        t += 1 * kMs + settle;
        lines.vpp_at(t);
    }
    void leave() {
        lines.txd(true, t);
        t += 200 * kUs;
        lines.vpp_at(t);
    }
    // One clock: rise, DATA = bit, fall; returns DATA as read while high.
    bool clock_bit(bool bit) {
        lines.rts(true, t);
        t += p.half - p.setup;
        lines.dtr(bit, t);
        t += p.setup;
        bool read = lines.cts(t);
        lines.rts(false, t);
        t += p.hold;
        t += p.half - p.hold;
        return read;
    }
    // Frames end `gap` after their last falling edge.
    void end_frame() { t = t - p.half + p.gap; }
    void command(uint8_t code) {
        for (int i = 0; i < 6; ++i)
            clock_bit((code >> i) & 1);
        end_frame();
    }
    void load(uint16_t word) {
        uint32_t frame = uint32_t(word & 0x3FFF) << 1;
        for (int i = 0; i < 16; ++i)
            clock_bit((frame >> i) & 1);
        end_frame();
    }
    uint16_t read() {
        uint32_t frame = 0;
        for (int i = 0; i < 16; ++i)
            frame |= uint32_t(clock_bit(true)) << i;
        end_frame();
        return uint16_t((frame >> 1) & 0x3FFF);
    }
};

}  // namespace emu_devices_test
