#include "emu/chips/eeprom24c.h"

#include "emu/chips/chip_image.h"

namespace emu {

namespace {
// The output comes first: Chip::drive() traces it.
enum Signal { kSdaOut, kWriteCycle };
}  // namespace

namespace {
struct Part {
    const char* name;
    uint16_t size;
    uint8_t page;
    uint8_t pin_mask;  // A2 A1 A0 pins the device address must match
};
// Indexed by Eeprom24c::Kind; the header names the sources of the pages.
const Part kParts[] = {
    {"24c01", 128, 8, 7},   {"24c02", 256, 8, 7},  {"24c04", 512, 16, 6}, {"24c08", 1024, 16, 4},
    {"24c16", 2048, 16, 0}, {"24c01a", 128, 2, 7}, {"24c02a", 256, 2, 7}, {"24c04a", 512, 8, 6},
};
static_assert(sizeof kParts / sizeof kParts[0] == Eeprom24c::kKindCount, "one part per kind");
}  // namespace

Eeprom24c::Eeprom24c(Kind kind, Timing timing) : kind_(kind), timing_(timing) {
    mem_.assign(kParts[kind].size, 0xFF);
    page_ = kParts[kind].page;
    pin_mask_ = kParts[kind].pin_mask;
}

const char* Eeprom24c::kind_name(Kind kind) { return kParts[kind].name; }

bool Eeprom24c::kind_by_name(const std::string& name, Kind* kind) {
    for (int k = 0; k < kKindCount; ++k)
        if (name == kParts[k].name) {
            *kind = Kind(k);
            return true;
        }
    return false;
}

void Eeprom24c::erase() { mem_.assign(mem_.size(), 0xFF); }

bool Eeprom24c::load_file(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, &bytes, error))
        return false;
    if (bytes.size() != mem_.size()) {
        *error = path + " holds " + std::to_string(bytes.size()) + " bytes; a " + kind() + " holds " +
                 std::to_string(mem_.size());
        return false;
    }
    mem_ = bytes;
    return true;
}

bool Eeprom24c::save_file(const std::string& path, std::string* error) const {
    return write_file_bytes(path, mem_, error);
}

std::vector<ChipSignal> Eeprom24c::signals() const { return {{"chip_SDA", 1, 1}, {"write_cycle", 1, 0}}; }

void Eeprom24c::data(const ProgrammerLines& lines, Picos now) {
    bool out = out_at(now);
    bool bus = lines.dtr && out, before = !lines.dtr && out;
    if (bus == before)
        return;  // the chip holds the line low
    sda_change_ = now;
    sda_changed_ = true;
    if (!scl_)
        return;
    if (bus)
        stop(now);
    else
        start(now);
}

void Eeprom24c::start(Picos now) {
    if (last_condition_ == Condition::kStop)
        check_min(now, condition_time_, timing_.t_buf, "tBUF", "bus free after STOP for");
    check_min(now, scl_rise_, timing_.t_su_sta, "tSU:STA", "SCL high before START for");
    last_condition_ = Condition::kStart;
    condition_time_ = now;
    start_hold_pending_ = true;
    pending_.clear();
    phase_ = Phase::kAddress;
    rises_ = 0;
    shift_ = 0;
    refused_busy_ = busy_reported_ = false;
    drive(true, now, 0);
}

void Eeprom24c::stop(Picos now) {
    check_min(now, scl_rise_, timing_.t_su_sto, "tSU:STO", "SCL high before STOP for");
    last_condition_ = Condition::kStop;
    condition_time_ = now;
    start_hold_pending_ = false;
    if (phase_ == Phase::kWrite && rises_ <= 1 && !pending_.empty() && !write_protect) {
        for (auto [addr, value] : pending_)
            mem_[addr] = value;
        busy_until_ = now + timing_.t_wr;
        ++write_cycles_;
        trace(now, kWriteCycle, 1);
        trace(busy_until_, kWriteCycle, 0);
    }
    pending_.clear();
    phase_ = Phase::kIdle;
    rises_ = 0;
    drive(true, now, 0);
}

bool Eeprom24c::address_matches(uint8_t dev) const {
    if ((dev & 0x78) != 0x50)
        return false;
    return (dev & pin_mask_) == (address_pins & pin_mask_);
}

void Eeprom24c::clock(bool rising, const ProgrammerLines& lines, Picos now) {
    scl_ = rising;
    if (rising)
        clock_rise(lines, now);
    else
        clock_fall(now);
}

// SCL rises: tLOW, tSU:DAT; in a transfer SDA is the next bit, most
// significant first, and the ninth is the master's acknowledge.
void Eeprom24c::clock_rise(const ProgrammerLines& lines, Picos now) {
    if (scl_fell_)
        check_min(now, scl_fall_, timing_.t_low, "tLOW", "SCL low for");
    if (sda_changed_)
        check_min(now, sda_change_, timing_.t_su_dat, "tSU:DAT", "SDA set before SCL rise by");
    scl_rise_ = now;
    if (phase_ == Phase::kIdle)
        return;
    bool bit = data_line(lines, now);
    ++rises_;
    if (rises_ <= 8)
        shift_ = uint8_t(shift_ << 1 | bit);
    else
        master_ack_ = !bit;
}

// SCL falls: tHIGH, tHD:STA after a START; the eighth fall ends a byte,
// the ninth its acknowledge, and in a read the others present the next bit.
void Eeprom24c::clock_fall(Picos now) {
    check_min(now, scl_rise_, timing_.t_high, "tHIGH", "SCL high for");
    if (start_hold_pending_) {
        start_hold_pending_ = false;
        check_min(now, condition_time_, timing_.t_hd_sta, "tHD:STA", "SCL held high after START for");
    }
    scl_fell_ = true;
    scl_fall_ = now;
    if (phase_ == Phase::kIdle)
        return;
    // A whole clock after the refusal: no START or STOP ended the poll.
    if (phase_ == Phase::kIgnore && refused_busy_ && rises_ == 1 && !busy_reported_) {
        busy_reported_ = true;
        violate(now, "tWR",
                "transfer clocked on after the chip refused its address "
                "during the write cycle");
    }
    if (rises_ == 8)
        end_of_byte(now);
    else if (rises_ == 9)
        end_of_ack(now);
    else if (phase_ == Phase::kRead)
        present_read_bit(now);
}

void Eeprom24c::present_read_bit(Picos now) {
    // After the fall that ends bit k (1..7) the chip presents bit 7 - k.
    drive((out_byte_ >> (7 - rises_)) & 1, now, timing_.t_aa);
}

void Eeprom24c::end_of_byte(Picos now) {
    acked_ = false;
    switch (phase_) {
    case Phase::kAddress:
        if (!address_matches(shift_ >> 1))
            break;
        if (write_cycle_at(now)) {
            refused_busy_ = true;
            break;
        }
        acked_ = true;
        read_ = shift_ & 1;
        block_ = mem_.size() > 256 ? (shift_ >> 1) & (mem_.size() / 256 - 1) : 0;
        break;
    case Phase::kWordAddress:
        acked_ = true;
        pointer_ = uint16_t((block_ << 8 | shift_) & (mem_.size() - 1));
        break;
    case Phase::kWrite: {
        acked_ = true;
        pending_.push_back({pointer_, shift_});
        uint16_t page_base = uint16_t(pointer_ & ~(page_ - 1));
        pointer_ = uint16_t(page_base | ((pointer_ + 1) & (page_ - 1)));
        break;
    }
    case Phase::kRead:
        drive(true, now, timing_.t_aa);  // the master acknowledges
        return;
    default:
        return;
    }
    drive(!acked_, now, timing_.t_aa);
}

void Eeprom24c::end_of_ack(Picos now) {
    rises_ = 0;
    shift_ = 0;
    bool send = false;
    switch (phase_) {
    case Phase::kAddress:
        if (!acked_)
            phase_ = Phase::kIgnore;
        else if (read_)
            phase_ = Phase::kRead, send = true;
        else
            phase_ = Phase::kWordAddress;
        break;
    case Phase::kWordAddress:
        phase_ = Phase::kWrite;
        break;
    case Phase::kRead:
        if (master_ack_)
            send = true;
        else
            phase_ = Phase::kIgnore;
        break;
    default:
        break;
    }
    if (!send) {
        drive(true, now, timing_.t_aa);
        return;
    }
    out_byte_ = mem_[pointer_];
    pointer_ = uint16_t((pointer_ + 1) & (mem_.size() - 1));
    drive(out_byte_ >> 7, now, timing_.t_aa);
}

}  // namespace emu
