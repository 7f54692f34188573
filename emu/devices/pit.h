// The 8253/8254 programmable interval timer at ports 40h-43h.
//
// The counters are not stepped: each channel remembers the timer clock at
// which its count was loaded, and a read works out the count from the
// virtual time of the access. Exactly, for a channel with reload value N
// (a written 0 meaning 65,536), loaded at timer clock L, read at time t:
//
//   e = PitClocksAt(t) - L          (whole input clocks since loading)
//   mode 3: count = N - 2 * (e mod (N / 2))     (even N; even values only)
//   mode 2: count = N - (e mod N)
//   mode 0, 1, 4, 5: count = N - e
//
// each taken modulo 65,536, so N = 65,536 reads as 0000h. In mode 3 with
// N = 65,536 the count runs 0000h, FFFEh, ..., 0002h in each half of the
// 65,536-clock period, so every even value turns up twice per period.
//
// At power-on every channel is as the BIOS leaves channel 0: access low
// byte then high byte, reload 65,536, mode 3, loaded at clock 0 (shifted
// by set_phase()). Channels 1 and 2 count the same way; the gate input is
// taken as always high and BCD counting is not modelled.
#pragma once
#include <cstdint>

#include "emu/machine/io_device.h"

namespace emu {

class Pit : public IoDevice {
public:
    static constexpr uint16_t kBasePort = 0x40;
    static constexpr int kChannels = 3;

    uint8_t in(uint16_t port, Picos now) override;
    void out(uint16_t port, uint8_t value, Picos now) override;

    // Test controls. set_mode() switches between mode 2 and 3 (or another
    // mode) without reloading: the count keeps its load clock and reload.
    // set_phase(c) makes the channel count as if it had been loaded c input
    // clocks before power-on (count_at(0) is then the count after c clocks).
    void set_mode(int mode, int channel = 0);
    void set_phase(uint64_t clocks_before_power_on, int channel = 0);

    // What the counting element holds at `now` (a live read would return
    // its bytes; a latched value is not consulted).
    uint16_t count_at(Picos now, int channel = 0) const;
    // The OUT pin: mode 3 high for the first half of each period, mode 2
    // low for the one clock before reload, mode 0 high after terminal count.
    bool output_at(Picos now, int channel = 0) const;
    // The first time after `now` at which OUT rises in mode 2 or 3 (for
    // channel 0 that is when IRQ 0 is raised), or ~0 when it never does.
    Picos next_output_rise(Picos now, int channel = 0) const;

    int mode(int channel = 0) const { return ch_[channel].mode; }
    uint32_t reload(int channel = 0) const { return ch_[channel].reload; }
    // The read flip-flop: true when the next unlatched read of a low/high
    // byte channel returns the low byte.
    bool next_read_is_low(int channel = 0) const { return !ch_[channel].read_high_next; }
    bool latched(int channel = 0) const { return ch_[channel].latched; }
    // Reads of the channel's data port that returned a low byte, or a
    // high byte, since power-on.
    uint64_t low_reads(int channel = 0) const { return ch_[channel].low_reads; }
    uint64_t high_reads(int channel = 0) const { return ch_[channel].high_reads; }

private:
    enum Access : uint8_t { kLatch = 0, kLowOnly = 1, kHighOnly = 2, kLowHigh = 3 };

    struct Channel {
        int mode = 3;
        Access access = kLowHigh;
        uint32_t reload = 65536;
        int64_t load_clock = 0;
        // After a control word the counter waits for its new count and
        // holds the value it had.
        bool counting = true;
        uint16_t held = 0;
        bool read_high_next = false;
        bool write_high_next = false;
        uint8_t written_low = 0;
        bool latched = false;
        uint16_t latch = 0;
        uint64_t low_reads = 0;
        uint64_t high_reads = 0;

        int64_t elapsed(Picos now) const;
        uint16_t count(Picos now) const;
        bool output(Picos now) const;
        Picos next_rise(Picos now) const;
    };

    void control(uint8_t value, Picos now);
    uint8_t read_data(Channel& c, Picos now);
    void write_data(Channel& c, uint8_t value, Picos now);

    Channel ch_[kChannels];
};

}  // namespace emu
