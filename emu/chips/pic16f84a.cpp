#include "emu/chips/pic16f84a.h"

#include <cstdio>
#include <map>

#include "emu/chips/chip_image.h"

namespace emu {

namespace {
// The output comes first: Chip::drive() traces it.
enum Signal { kDataOut, kMode, kCommandSignal, kBusy };

constexpr uint32_t kHexId = 0x4000, kHexConfig = 0x400E, kHexData = 0x4200;
}  // namespace

Pic16f84a::Pic16f84a(Timing timing) : timing_(timing) { erase(); }

void Pic16f84a::erase() {
    program_.assign(kProgramWords, 0x3FFF);
    id_.assign(4, 0x3FFF);
    config_ = 0x3FFF;
    data_.assign(kDataBytes, 0xFF);
}

std::vector<ChipSignal> Pic16f84a::signals() const {
    return {{"chip_DATA", 1, 1}, {"program_mode", 1, 0}, {"command", 6, 0}, {"cycle", 1, 0}};
}

// ---- contents as a file ----------------------------------------------------

std::string Pic16f84a::to_hex() const {
    std::map<uint32_t, uint8_t> bytes;
    auto put = [&](uint32_t at, uint16_t word) {
        bytes[at] = uint8_t(word);
        bytes[at + 1] = uint8_t(word >> 8);
    };
    for (int i = 0; i < kProgramWords; ++i)
        put(2 * i, program_[i]);
    for (int i = 0; i < 4; ++i)
        put(kHexId + 2 * i, id_[i]);
    put(kHexConfig, config_);
    for (int i = 0; i < kDataBytes; ++i)
        put(kHexData + 2 * i, data_[i]);
    return format_intel_hex(bytes);
}

bool Pic16f84a::from_hex(const std::string& text, std::string* error) {
    std::map<uint32_t, uint8_t> bytes;
    if (!parse_intel_hex(text, &bytes, error))
        return false;
    Pic16f84a image;
    for (auto [at, value] : bytes)
        if (!image.put_hex_byte(at, value, error))
            return false;
    program_ = image.program_;
    id_ = image.id_;
    config_ = image.config_;
    data_ = image.data_;
    return true;
}

// A byte of the merged layout into its cell; false with the reason when no
// cell of the chip takes it.
bool Pic16f84a::put_hex_byte(uint32_t at, uint8_t value, std::string* error) {
    if (at >= kHexData && at < kHexData + 2 * kDataBytes)
        return put_hex_data_byte(at, value, error);
    char buf[80];
    uint16_t* cell = hex_word_cell(at);
    if (!cell) {
        std::snprintf(buf, sizeof buf, "byte address %04Xh is not in a PIC16F84A", unsigned(at));
        *error = buf;
        return false;
    }
    bool high = at & 1;
    uint16_t w = high ? uint16_t((*cell & 0x00FF) | value << 8) : uint16_t((*cell & 0xFF00) | value);
    if (w > 0x3FFF) {
        std::snprintf(buf, sizeof buf, "word at byte address %04Xh is wider than 14 bits", unsigned(at & ~1u));
        *error = buf;
        return false;
    }
    *cell = w;
    return true;
}

// The 14-bit word holding a byte address of the merged layout: program
// memory, an ID word or the configuration word; null for none.
uint16_t* Pic16f84a::hex_word_cell(uint32_t at) {
    if (at / 2 < kProgramWords)
        return &program_[at / 2];
    if (at >= kHexId && at < kHexId + 8)
        return &id_[(at - kHexId) / 2];
    if (at == kHexConfig || at == kHexConfig + 1)
        return &config_;
    return nullptr;
}

// A data-memory byte is the low byte of its word; the high byte may only
// be 00h.
bool Pic16f84a::put_hex_data_byte(uint32_t at, uint8_t value, std::string* error) {
    if (!(at & 1))
        data_[(at - kHexData) / 2] = value;
    else if (value != 0) {
        *error = "data memory word at " + std::to_string(at - 1) + " has a high byte";
        return false;
    }
    return true;
}

bool Pic16f84a::load_file(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, &bytes, error))
        return false;
    if (from_hex(std::string(bytes.begin(), bytes.end()), error))
        return true;
    *error = path + ": " + *error;
    return false;
}

bool Pic16f84a::save_file(const std::string& path, std::string* error) const {
    std::string text = to_hex();
    return write_file_bytes(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// ---- the lines ---------------------------------------------------------------

void Pic16f84a::vpp(const ProgrammerLines& lines, Picos at) {
    if (!present)
        return;
    if (!lines.vpp) {
        if (mode_ && busy_at(at))
            violate(at, busy_rule_, "VPP fell during the cycle, " + format_picos(busy_until_ - at) + " before its end");
        mode_ = false;
        drive(true, at, 0);
        trace(at, kMode, 0);
        return;
    }
    if (lines.rts || lines.dtr) {
        violate(at, "entry",
                std::string(lines.rts ? "CLOCK" : "DATA") + " high when VPP rose; program mode not entered");
        return;
    }
    if (at - low_since_ < timing_.tset0) {
        check_min(at, low_since_, timing_.tset0, "tset0", "CLOCK and DATA low before VPP rose for");
        return;
    }
    mode_ = true;
    vpp_rise_ = at;
    first_edge_ = true;
    frame_ = Frame::kCommand;
    rises_ = falls_ = 0;
    shift_ = 0;
    have_frame_end_ = false;
    pc_ = 0;
    config_space_ = false;
    loaded_ = Target::kNone;
    armed_ = Erase::kNone;
    setup1_ = false;
    trace(at, kMode, 1);
}

void Pic16f84a::data(const ProgrammerLines& lines, Picos now) {
    dtr_ = lines.dtr;
    dtr_change_ = now;
    if (!dtr_ && !clk_)
        low_since_ = now;
    if (mode_ && latch_fall_seen_)
        check_min(now, latch_fall_, timing_.thld1, "thld1", "DATA held after CLOCK fell for");
    latch_fall_seen_ = false;
}

void Pic16f84a::clock(bool rising, const ProgrammerLines& lines, Picos now) {
    clk_ = rising;
    if (!clk_ && !dtr_)
        low_since_ = now;
    if (!mode_)
        return;
    if (first_edge_) {
        first_edge_ = false;
        check_min(now, vpp_rise_, timing_.thld0, "thld0", "VPP high before the first CLOCK edge for");
    }
    if (rising)
        clock_rise(now);
    else
        clock_fall(lines, now);
}

// In a read frame the 2nd to 15th rises present bits 0 to 13, tdly3 after
// the edge, and the 16th releases DATA.
void Pic16f84a::clock_rise(Picos now) {
    latch_fall_seen_ = false;
    if (rises_ == 0 && falls_ == 0)
        frame_begins(now);
    ++rises_;
    if (frame_ != Frame::kRead)
        return;
    if (rises_ >= 2 && rises_ <= 15)
        drive((out_word_ >> (rises_ - 2)) & 1, now, timing_.tdly3);
    else if (rises_ == 16)
        drive(true, now, timing_.tdly3);
}

// The first rise of a frame: tdly1 after a command, tdly2 after a data
// frame. A command begun during a cycle is refused, and its data frame
// with it.
void Pic16f84a::frame_begins(Picos now) {
    if (have_frame_end_) {
        if (last_was_command_)
            check_min(now, frame_end_, timing_.tdly1, "tdly1", "CLOCK low after a command for");
        else
            check_min(now, frame_end_, timing_.tdly2, "tdly2", "CLOCK low after a data frame for");
    }
    if (frame_ != Frame::kCommand)
        return;
    frame_refused_ = busy_at(now);
    if (frame_refused_)
        violate(now, busy_rule_,
                "command begun " + format_picos(busy_until_ - now) + " before the cycle's end; not carried out");
}

// Command and load frames take DATA at each fall, least significant bit
// first (tset1 here, thld1 at DATA's next change); the 6th fall ends a
// command, the 16th a data frame.
void Pic16f84a::clock_fall(const ProgrammerLines& lines, Picos now) {
    ++falls_;
    if (frame_ != Frame::kRead) {
        check_min(now, dtr_change_, timing_.tset1, "tset1", "DATA set before CLOCK fell by");
        latch_fall_ = now;
        latch_fall_seen_ = true;
        if (lines.dtr)
            shift_ |= 1u << (falls_ - 1);
    }
    int length = frame_ == Frame::kCommand ? 6 : 16;
    if (falls_ >= length)
        frame_ends(now);
}

// A command is carried out; a load frame's 14 data bits, after its start
// bit, go to the latch unless its command was refused.
void Pic16f84a::frame_ends(Picos now) {
    frame_end_ = now;
    have_frame_end_ = true;
    last_was_command_ = frame_ == Frame::kCommand;
    Frame done = frame_;
    uint32_t bits = shift_;
    frame_ = Frame::kCommand;
    rises_ = falls_ = 0;
    shift_ = 0;
    if (done == Frame::kCommand)
        execute(uint8_t(bits & 0x3F), now);
    else if (done == Frame::kLoad && !frame_refused_)
        latch_ = uint16_t((bits >> 1) & 0x3FFF);
}

// ---- commands ----------------------------------------------------------------

void Pic16f84a::execute(uint8_t command, Picos now) {
    commands_.push_back(command);
    trace(now, kCommandSignal, command);
    bool refused = frame_refused_;
    bool setup1 = setup1_;
    setup1_ = false;
    switch (command) {
    case kLoadConfiguration:
    case kLoadProgram:
    case kLoadData:
        frame_ = Frame::kLoad;
        if (!refused)
            load(command);
        return;
    case kReadProgram:
    case kReadData:
        frame_ = Frame::kRead;
        out_word_ = refused ? 0 : read_word(command == kReadData);
        return;
    default:
        if (!refused)
            carry_out(command, setup1, now);
        return;
    }
}

// A Load names what the next Begin writes; Load Configuration moves PC to
// configuration space, where it stays until the chip leaves program mode.
void Pic16f84a::load(uint8_t command) {
    if (command == kLoadConfiguration) {
        pc_ = 0x2000;
        config_space_ = true;
    }
    loaded_ = command == kLoadData ? Target::kData : Target::kProgram;
}

// A command with no frame after it. `setup1`: the command before it was
// Bulk Erase Setup 1.
void Pic16f84a::carry_out(uint8_t command, bool setup1, Picos now) {
    switch (command) {
    case kIncrementAddress:
        pc_ = config_space_ ? uint16_t(0x2000 | ((pc_ + 1) & 0x1FFF)) : uint16_t((pc_ + 1) & 0x1FFF);
        break;
    case kBulkEraseSetup1:
        setup1_ = true;
        break;
    case kBulkEraseSetup2:
        if (setup1)
            armed_ = Erase::kChip;
        break;
    case kBulkEraseProgram:
        armed_ = Erase::kProgram;
        break;
    case kBulkEraseData:
        armed_ = Erase::kData;
        break;
    case kBeginEraseProgramming:
        begin(true, now);
        break;
    case kBeginProgrammingOnly:
        begin(false, now);
        break;
    default:
        break;
    }
}

void Pic16f84a::busy(Picos now, Picos length, const char* rule) {
    busy_until_ = now + length;
    busy_rule_ = rule;
    trace(now, kBusy, 1);
    trace(busy_until_, kBusy, 0);
}

void Pic16f84a::begin(bool erase_first, Picos now) {
    if (loaded_ == Target::kNone) {
        violate(now, "load", "Begin command with no Load since the last Begin; nothing written");
        armed_ = Erase::kNone;
        return;
    }
    Erase armed = armed_;
    armed_ = Erase::kNone;
    if (armed == Erase::kChip && !erase_first)
        armed = Erase::kNone;  // setup 1, 2 need 001000
    if (armed == Erase::kProgram || armed == Erase::kData) {
        if (!erase_first)
            violate(now, "undocumented", "011000 after a bulk erase command (erase carried out)");
        if (armed == Erase::kProgram)
            program_.assign(kProgramWords, 0x3FFF);
        else
            data_.assign(kDataBytes, 0xFF);
        busy(now, timing_.t_bulk_erase, "tera");
    } else if (armed == Erase::kChip) {
        // The last Load picks what goes: a data-memory Load erases data
        // memory; otherwise program memory, IDs and the configuration
        // word go, and data memory only on a code-protected chip.
        if (loaded_ == Target::kData || code_protected())
            data_.assign(kDataBytes, 0xFF);
        if (loaded_ == Target::kProgram) {
            program_.assign(kProgramWords, 0x3FFF);
            id_.assign(4, 0x3FFF);
            config_ = 0x3FFF;
        }
        busy(now, timing_.t_bulk_erase, "tera");
    } else {
        write_word(erase_first);
        Picos length = loaded_ == Target::kData ? timing_.t_data_erase_program
                       : erase_first            ? timing_.t_erase_program
                                                : timing_.t_program;
        busy(now, length, "tprog");
    }
    loaded_ = Target::kNone;
}

uint16_t Pic16f84a::read_word(bool data_memory) const {
    if (data_memory)
        return code_protected() ? 0 : data_[pc_ & (kDataBytes - 1)];
    if (!config_space_)
        return code_protected() ? 0 : program_[pc_ & (kProgramWords - 1)];
    if (pc_ <= 0x2003)
        return id_[pc_ - 0x2000];
    if (pc_ == kDeviceIdAddress)
        return device_id;
    if (pc_ == kConfigAddress)
        return config_;
    return 0;
}

void Pic16f84a::write_word(bool erase_first) {
    auto put14 = [&](uint16_t& cell) { cell = erase_first ? latch_ : uint16_t(cell & latch_); };
    if (loaded_ == Target::kData) {
        if (code_protected())
            return;
        uint8_t& cell = data_[pc_ & (kDataBytes - 1)];
        cell = erase_first ? uint8_t(latch_) : uint8_t(cell & latch_);
        return;
    }
    if (!config_space_) {
        if (!code_protected())
            put14(program_[pc_ & (kProgramWords - 1)]);
    } else if (pc_ <= 0x2003) {
        put14(id_[pc_ - 0x2000]);
    } else if (pc_ == kConfigAddress) {
        put14(config_);
    }
}

}  // namespace emu
