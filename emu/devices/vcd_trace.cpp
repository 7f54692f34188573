#include "emu/devices/vcd_trace.h"

#include "emu/devices/programmer_model.h"

namespace emu {

namespace {
constexpr char kId[] = {'!', '"', '#', '$', '%'};
constexpr const char* kName[] = {"DTR", "RTS", "TxD", "CTS", "VPP"};
}  // namespace

VcdTrace::VcdTrace(std::ostream& out, LineDevice* inner, ProgrammerModel* vpp)
    : out_(out), inner_(inner), vpp_(vpp), level_{false, false, true, false, false} {
    write_header();
}

VcdTrace::VcdTrace(const std::string& path, LineDevice* inner, ProgrammerModel* vpp)
    : file_(path), out_(file_), inner_(inner), vpp_(vpp),
      level_{false, false, true, false, false} {
    write_header();
}

void VcdTrace::write_header() {
    out_ << "$version emu serial line trace $end\n"
            "$timescale 1ns $end\n"
            "$scope module com $end\n";
    int signals = vpp_ ? kSignals : kVpp;
    for (int s = 0; s < signals; ++s)
        out_ << "$var wire 1 " << kId[s] << ' ' << kName[s] << " $end\n";
    out_ << "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n"
            "$dumpvars\n";
    for (int s = 0; s < signals; ++s) out_ << (level_[s] ? '1' : '0') << kId[s] << '\n';
    out_ << "$end\n";
    time_written_ = true;
}

void VcdTrace::change(Signal s, bool level, Picos t) {
    if (level_[s] == level) return;
    level_[s] = level;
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
    out_ << (level ? '1' : '0') << kId[s] << '\n';
}

void VcdTrace::catch_up_vpp() {
    if (!vpp_) return;
    const auto& edges = vpp_->vpp_edges();
    for (; vpp_seen_ < edges.size(); ++vpp_seen_)
        change(kVpp, edges[vpp_seen_].on, edges[vpp_seen_].time);
}

void VcdTrace::sample_cts(Picos now) {
    bool level = inner_ && inner_->cts(now);
    catch_up_vpp();
    change(kCts, level, now);
}

void VcdTrace::dtr(bool level, Picos now) {
    if (inner_) inner_->dtr(level, now);
    catch_up_vpp();
    change(kDtr, level, now);
    sample_cts(now);
}

void VcdTrace::rts(bool level, Picos now) {
    if (inner_) inner_->rts(level, now);
    catch_up_vpp();
    change(kRts, level, now);
    sample_cts(now);
}

void VcdTrace::txd(bool mark, Picos now) {
    if (inner_) inner_->txd(mark, now);
    catch_up_vpp();
    change(kTxd, mark, now);
}

bool VcdTrace::cts(Picos now) {
    bool level = inner_ && inner_->cts(now);
    catch_up_vpp();
    change(kCts, level, now);
    return level;
}

void VcdTrace::finish(Picos end) {
    if (vpp_) vpp_->vpp_at(end);
    catch_up_vpp();
    Picos ns = end / 1000;
    if (ns > last_ns_) {
        last_ns_ = ns;
        out_ << '#' << last_ns_ << '\n';
    }
    out_.flush();
}

}  // namespace emu
