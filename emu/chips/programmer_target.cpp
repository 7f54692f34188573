#include "emu/chips/programmer_target.h"

namespace emu {

bool FixedTarget::cts(const ProgrammerLines& lines, Picos) {
    switch (wiring_) {
    case Wiring::kStuckLow:
        return false;
    case Wiring::kCtsAlwaysOn:
        return true;
    case Wiring::kCtsFollowsRts:
        return lines.rts;
    case Wiring::kReleases:
    case Wiring::kStuckHigh:
        break;
    }
    return lines.dtr;
}

void ShiftRegisterTarget::script(std::initializer_list<int> bits) {
    for (int b : bits)
        script_.push_back(b != 0);
}

void ShiftRegisterTarget::script_value(uint32_t value, int count, bool msb_first) {
    for (int i = 0; i < count; ++i) {
        int shift = msb_first ? count - 1 - i : i;
        script_.push_back((value >> shift) & 1);
    }
}

std::vector<bool> ShiftRegisterTarget::bits_in() const {
    std::vector<bool> bits;
    for (const ClockedBit& c : clocked_)
        if (c.vpp)
            bits.push_back(c.dtr);
    return bits;
}

uint32_t ShiftRegisterTarget::value_in(size_t first, int count, bool msb_first) const {
    std::vector<bool> bits = bits_in();
    uint32_t value = 0;
    for (int i = 0; i < count && first + i < bits.size(); ++i) {
        if (!bits[first + i])
            continue;
        value |= 1u << (msb_first ? count - 1 - i : i);
    }
    return value;
}

bool ShiftRegisterTarget::cts(const ProgrammerLines& lines, Picos) {
    bool output = (needs_vpp && !lines.vpp) ? true : output_;
    return lines.dtr && output;
}

void ShiftRegisterTarget::clock(bool rising, const ProgrammerLines& lines, Picos now) {
    if (!rising) {
        if (hold == Hold::kWhileClockHigh)
            output_ = true;
        return;
    }
    bool answers = !needs_vpp || lines.vpp;
    bool bit = idle_bit;
    if (answers && next_ < script_.size())
        bit = script_[next_++];
    output_ = answers ? bit : true;
    clocked_.push_back({now, lines.dtr, lines.vpp, output_, answers});
}

}  // namespace emu
