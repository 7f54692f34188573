#include "emu/chips/chip.h"

#include <algorithm>
#include <cstdio>

#include "emu/chips/eeprom24c.h"
#include "emu/chips/pic16f84a.h"

namespace emu {

std::string format_picos(Picos t) {
    char buf[48];
    if (t < 1000 * kPicosPerMicro)
        std::snprintf(buf, sizeof buf, "%.3f us", double(t) / double(kPicosPerMicro));
    else
        std::snprintf(buf, sizeof buf, "%.6f ms", double(t) / double(kPicosPerMilli));
    return buf;
}

std::string ChipViolation::text() const { return format_picos(time) + "  " + rule + ": " + detail; }

void Chip::violate(Picos time, const char* rule, std::string detail) {
    violations_.push_back({time, rule, std::move(detail)});
}

void Chip::check_min(Picos now, Picos since, Picos limit, const char* rule, const char* what) {
    if (now - since >= limit)
        return;
    violate(now, rule, std::string(what) + " " + format_picos(now - since) + ", at least " + format_picos(limit));
    violations_.back().short_by = limit - (now - since);
}

std::vector<std::string> summarize_violations(const std::vector<ChipViolation>& violations) {
    struct Rule {
        const ChipViolation* first;
        const ChipViolation* worst;
        size_t count;
    };
    std::vector<Rule> rules;
    for (const ChipViolation& v : violations) {
        auto it = std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.first->rule == v.rule; });
        if (it == rules.end()) {
            rules.push_back({&v, &v, 1});
            continue;
        }
        ++it->count;
        if (v.short_by > it->worst->short_by)
            it->worst = &v;
    }
    std::vector<std::string> lines;
    for (const Rule& r : rules) {
        if (r.count == 1) {
            lines.push_back(r.first->text());
            continue;
        }
        lines.push_back(r.first->rule + " broken " + std::to_string(r.count) + " times");
        lines.push_back("  first " + format_picos(r.first->time) + "  " + r.first->detail);
        if (r.worst != r.first)
            lines.push_back("  worst " + format_picos(r.worst->time) + "  " + r.worst->detail);
    }
    return lines;
}

std::string unanswered_note(const Chip& chip) {
    if (chip.answered() || chip.violations().empty())
        return "";
    return std::string("the ") + chip.kind() +
           " never answered (it never pulled the data line low): the breaches below were made by lines "
           "driven for a chip of another kind, not by a session with a " +
           chip.kind();
}

void Chip::drive(bool level, Picos now, Picos delay) {
    answered_ = answered_ || !level;
    out_prev_ = out_at(now);
    out_next_ = level;
    out_due_ = now + delay;
    trace(out_due_, 0, level);
}

void Chip::trace(Picos time, int signal, uint32_t value) {
    if (traced_.empty())
        for (const ChipSignal& s : signals())
            traced_.push_back(s.initial);
    if (traced_[signal] == value)
        return;
    traced_[signal] = value;
    auto at = edges_.end();
    while (at != edges_.begin() && (at - 1)->time > time)
        --at;
    edges_.insert(at, {time, signal, value});
}

std::unique_ptr<Chip> make_chip(const std::string& kind) {
    Eeprom24c::Kind k;
    if (Eeprom24c::kind_by_name(kind, &k))
        return std::make_unique<Eeprom24c>(k);
    if (kind == "pic16f84a")
        return std::make_unique<Pic16f84a>();
    return nullptr;
}

const char* ChipKinds() { return "24c01|24c02|24c04|24c08|24c16|24c01a|24c02a|24c04a|pic16f84a"; }

}  // namespace emu
