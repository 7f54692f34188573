#include "emu/chips/vcd_trace.h"

#include "emu/chips/chip.h"
#include "emu/chips/programmer_model.h"

namespace emu {

namespace {
constexpr char kId[] = {'!', '"', '#', '$', '%'};
constexpr const char* kName[] = {"DTR", "RTS", "TxD", "CTS", "VPP"};
constexpr char kChipId0 = '0';  // chip signals: '0', '1', ...
}  // namespace

VcdTrace::VcdTrace(std::ostream& out, LineDevice* inner, ProgrammerModel* vpp, const Chip* chip)
    : out_(out), inner_(inner), vpp_(vpp), chip_(chip), level_{false, false, true, false, false} {
    write_header();
}

VcdTrace::VcdTrace(const std::string& path, LineDevice* inner, ProgrammerModel* vpp, const Chip* chip)
    : file_(path), out_(file_), inner_(inner), vpp_(vpp), chip_(chip), level_{false, false, true, false, false} {
    write_header();
}

void VcdTrace::write_header() {
    out_ << "$version emu serial line trace $end\n"
            "$timescale 1ns $end\n"
            "$scope module com $end\n";
    int signals = vpp_ ? kSignals : kVpp;
    for (int s = 0; s < signals; ++s)
        out_ << "$var wire 1 " << kId[s] << ' ' << kName[s] << " $end\n";
    out_ << "$upscope $end\n";
    std::vector<ChipSignal> chip_signals;
    if (chip_)
        chip_signals = chip_->signals();
    if (!chip_signals.empty()) {
        out_ << "$scope module " << chip_->kind() << " $end\n";
        for (size_t i = 0; i < chip_signals.size(); ++i)
            out_ << "$var wire " << chip_signals[i].width << ' ' << char(kChipId0 + i) << ' ' << chip_signals[i].name
                 << " $end\n";
        out_ << "$upscope $end\n";
    }
    out_ << "$enddefinitions $end\n"
            "#0\n"
            "$dumpvars\n";
    for (int s = 0; s < signals; ++s)
        out_ << (level_[s] ? '1' : '0') << kId[s] << '\n';
    for (size_t i = 0; i < chip_signals.size(); ++i)
        out_ << chip_value(int(i), chip_signals[i].initial) << '\n';
    out_ << "$end\n";
    time_written_ = true;
}

std::string VcdTrace::chip_value(int signal, uint32_t value) const {
    std::string id(1, char(kChipId0 + signal));
    int width = chip_->signals()[signal].width;
    if (width == 1)
        return (value ? "1" : "0") + id;
    std::string bits;
    for (int b = width - 1; b >= 0; --b)
        bits += (value >> b) & 1 ? '1' : '0';
    return "b" + bits + " " + id;
}

void VcdTrace::catch_up_chip(Picos now) {
    if (!chip_)
        return;
    const auto& edges = chip_->signal_edges();
    for (; chip_seen_ < edges.size() && edges[chip_seen_].time <= now; ++chip_seen_) {
        stamp(edges[chip_seen_].time);
        out_ << chip_value(edges[chip_seen_].signal, edges[chip_seen_].value) << '\n';
    }
}

void VcdTrace::change(Signal s, bool level, Picos t) {
    if (level_[s] == level)
        return;
    level_[s] = level;
    catch_up_chip(t);
    stamp(t);
    out_ << (level ? '1' : '0') << kId[s] << '\n';
}

void VcdTrace::stamp(Picos t) {
    // Times must not go backwards in a dump; a late report is drawn at the
    // last time written.
    Picos ns = t / 1000;
    if (ns > last_ns_) {
        last_ns_ = ns;
        time_written_ = false;
    }
    if (!time_written_) {
        out_ << '#' << last_ns_ << '\n';
        time_written_ = true;
    }
}

void VcdTrace::catch_up_vpp() {
    if (!vpp_)
        return;
    const auto& edges = vpp_->vpp_edges();
    for (; vpp_seen_ < edges.size(); ++vpp_seen_)
        change(kVpp, edges[vpp_seen_].on, edges[vpp_seen_].time);
}

void VcdTrace::catch_up(Picos now) {
    if (vpp_)
        vpp_->vpp_at(now);
    static const std::vector<ProgrammerModel::VppEdge> no_vpp;
    static const std::vector<ChipSignalEdge> no_chip;
    const auto& vpp = vpp_ ? vpp_->vpp_edges() : no_vpp;
    const auto& chip = chip_ ? chip_->signal_edges() : no_chip;
    for (;;) {
        Picos tv = vpp_seen_ < vpp.size() ? vpp[vpp_seen_].time : kNoTime;
        Picos tc = chip_seen_ < chip.size() && chip[chip_seen_].time <= now ? chip[chip_seen_].time : kNoTime;
        if (tv == kNoTime && tc == kNoTime)
            return;
        Picos t;
        if (tv <= tc) {
            t = tv;
            change(kVpp, vpp[vpp_seen_++].on, t);
        } else {
            t = tc;
            stamp(t);
            out_ << chip_value(chip[chip_seen_].signal, chip[chip_seen_].value) << '\n';
            ++chip_seen_;
        }
        // CTS as it stood after the change (the lines themselves are still
        // those of the last report).
        if (inner_)
            change(kCts, inner_->cts(t), t);
    }
}

void VcdTrace::sample_cts(Picos now) {
    bool level = inner_ && inner_->cts(now);
    catch_up_vpp();
    change(kCts, level, now);
}

void VcdTrace::dtr(bool level, Picos now) {
    catch_up(now);
    if (inner_)
        inner_->dtr(level, now);
    catch_up_vpp();
    change(kDtr, level, now);
    sample_cts(now);
}

void VcdTrace::rts(bool level, Picos now) {
    catch_up(now);
    if (inner_)
        inner_->rts(level, now);
    catch_up_vpp();
    change(kRts, level, now);
    sample_cts(now);
}

void VcdTrace::txd(bool mark, Picos now) {
    catch_up(now);
    if (inner_)
        inner_->txd(mark, now);
    catch_up_vpp();
    change(kTxd, mark, now);
}

bool VcdTrace::cts(Picos now) {
    catch_up(now);
    bool level = inner_ && inner_->cts(now);
    catch_up_vpp();
    change(kCts, level, now);
    return level;
}

void VcdTrace::finish(Picos end) {
    catch_up(end);
    Picos ns = end / 1000;
    if (ns > last_ns_) {
        last_ns_ = ns;
        out_ << '#' << last_ns_ << '\n';
    }
    out_.flush();
}

bool VcdTrace::close() {
    out_.flush();
    if (file_.is_open())
        file_.close();
    return !file_.fail() && out_.good();
}

}  // namespace emu
