#include "emu/devices/chip.h"

#include <cstdio>

#include "emu/devices/eeprom24c.h"
#include "emu/devices/pic16f84a.h"

namespace emu {

std::string FormatPicos(Picos t) {
    char buf[48];
    if (t < 1000 * kPicosPerMicro)
        std::snprintf(buf, sizeof buf, "%.3f us", double(t) / double(kPicosPerMicro));
    else
        std::snprintf(buf, sizeof buf, "%.6f ms", double(t) / double(kPicosPerMilli));
    return buf;
}

std::string ChipViolation::text() const {
    return FormatPicos(time) + "  " + rule + ": " + detail;
}

void Chip::violate(Picos time, const char* rule, std::string detail) {
    violations_.push_back({time, rule, std::move(detail)});
}

void Chip::check_min(Picos now, Picos since, Picos limit, const char* rule, const char* what) {
    if (now - since >= limit) return;
    violate(now, rule, std::string(what) + " " + FormatPicos(now - since) + ", at least " +
                           FormatPicos(limit));
}

void Chip::trace(Picos time, int signal, uint32_t value) {
    if (traced_.empty())
        for (const ChipSignal& s : signals()) traced_.push_back(s.initial);
    if (traced_[signal] == value) return;
    traced_[signal] = value;
    auto at = edges_.end();
    while (at != edges_.begin() && (at - 1)->time > time) --at;
    edges_.insert(at, {time, signal, value});
}

std::unique_ptr<Chip> MakeChip(const std::string& kind) {
    for (Eeprom24c::Kind k : {Eeprom24c::k24c01, Eeprom24c::k24c02, Eeprom24c::k24c04,
                              Eeprom24c::k24c08, Eeprom24c::k24c16})
        if (kind == Eeprom24c::KindName(k)) return std::make_unique<Eeprom24c>(k);
    if (kind == "pic16f84a") return std::make_unique<Pic16f84a>();
    return nullptr;
}

const char* ChipKinds() { return "24c01|24c02|24c04|24c08|24c16|pic16f84a"; }

}  // namespace emu
