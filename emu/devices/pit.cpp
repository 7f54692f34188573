#include "emu/devices/pit.h"

#include "emu/devices/timebase.h"

namespace emu {

int64_t Pit::Channel::elapsed(Picos now) const {
    int64_t e = static_cast<int64_t>(PitClocksAt(now)) - load_clock;
    return e < 0 ? 0 : e;
}

uint16_t Pit::Channel::count(Picos now) const {
    if (!counting)
        return held;
    uint64_t e = static_cast<uint64_t>(elapsed(now));
    uint64_t n = reload;
    uint64_t value;
    switch (mode) {
    case 3: {
        // Square wave: two half periods, each counting down by 2 from the
        // reload value. An odd reload counts as the even value below it.
        uint64_t even = n > 1 ? n & ~1ull : 2;
        value = even - 2 * (e % (even / 2));
        break;
    }
    case 2:
        value = n - e % n;
        break;
    default:
        // One-shot modes: after terminal count the counter wraps and keeps
        // counting down through the whole 16-bit range.
        value = n - e % 65536 + 65536;
        break;
    }
    return static_cast<uint16_t>(value);
}

bool Pit::Channel::output(Picos now) const {
    if (!counting)
        return true;
    uint64_t e = static_cast<uint64_t>(elapsed(now));
    switch (mode) {
    case 3: {
        uint64_t even = reload > 1 ? reload & ~1ull : 2;
        return e % even < even / 2;
    }
    case 2:
        return e % reload != reload - 1;
    case 0:
        return e >= reload;
    default:
        return true;
    }
}

Picos Pit::Channel::next_rise(Picos now) const {
    if (!counting || (mode != 2 && mode != 3))
        return ~Picos{0};
    // OUT rises as each period begins: at the reload, e = 0 mod N.
    uint64_t n = mode == 3 && reload > 1 ? reload & ~1u : reload;
    int64_t e = static_cast<int64_t>(PitClocksAt(now)) - load_clock;
    int64_t next = e < 0 ? 0 : (e / static_cast<int64_t>(n) + 1) * static_cast<int64_t>(n);
    return PitClockTime(static_cast<uint64_t>(load_clock + next));
}

uint8_t Pit::in(uint16_t port, Picos now) {
    int index = (port - kBasePort) & 3;
    if (index == 3)
        return 0xFF;  // the control word register is write-only
    return read_data(ch_[index], now);
}

void Pit::out(uint16_t port, uint8_t value, Picos now) {
    int index = (port - kBasePort) & 3;
    if (index == 3)
        control(value, now);
    else
        write_data(ch_[index], value, now);
}

uint8_t Pit::read_data(Channel& c, Picos now) {
    uint16_t value = c.latched ? c.latch : c.count(now);
    bool high;
    switch (c.access) {
    case kHighOnly:
        high = true;
        break;
    case kLowHigh:
        high = c.read_high_next;
        c.read_high_next = !c.read_high_next;
        break;
    default:
        high = false;
        break;
    }
    // A latched count is given up once the read sequence ends: after the
    // high byte in low/high access, after the single byte otherwise.
    if (c.latched && (high || c.access != kLowHigh))
        c.latched = false;
    if (high) {
        ++c.high_reads;
        return static_cast<uint8_t>(value >> 8);
    }
    ++c.low_reads;
    return static_cast<uint8_t>(value);
}

void Pit::write_data(Channel& c, uint8_t value, Picos now) {
    uint32_t n;
    switch (c.access) {
    case kLowOnly:
        n = value;
        break;
    case kHighOnly:
        n = static_cast<uint32_t>(value) << 8;
        break;
    default:
        if (!c.write_high_next) {
            c.written_low = value;
            c.write_high_next = true;
            return;
        }
        c.write_high_next = false;
        n = c.written_low | static_cast<uint32_t>(value) << 8;
        break;
    }
    // A new count takes effect at once (the chip would let a running mode 2
    // or 3 period finish first; nothing here depends on that).
    c.reload = n ? n : 65536;
    c.load_clock = static_cast<int64_t>(PitClocksAt(now));
    c.counting = true;
}

void Pit::control(uint8_t value, Picos now) {
    int select = value >> 6;
    if (select == 3)
        return;  // 8254 read-back: not modelled
    Channel& c = ch_[select];
    auto access = static_cast<Access>((value >> 4) & 3);
    if (access == kLatch) {
        // A second latch before the first is read is ignored.
        if (!c.latched) {
            c.latch = c.count(now);
            c.latched = true;
        }
        return;
    }
    c.held = c.count(now);
    c.counting = false;
    c.access = access;
    int mode = (value >> 1) & 7;
    c.mode = mode >= 6 ? mode - 4 : mode;  // 110b and 111b alias modes 2 and 3
    c.read_high_next = false;
    c.write_high_next = false;
    c.latched = false;
}

void Pit::set_mode(int mode, int channel) { ch_[channel].mode = mode; }

void Pit::set_phase(uint64_t clocks_before_power_on, int channel) {
    ch_[channel].load_clock = -static_cast<int64_t>(clocks_before_power_on);
}

uint16_t Pit::count_at(Picos now, int channel) const { return ch_[channel].count(now); }

bool Pit::output_at(Picos now, int channel) const { return ch_[channel].output(now); }

Picos Pit::next_output_rise(Picos now, int channel) const { return ch_[channel].next_rise(now); }

}  // namespace emu
