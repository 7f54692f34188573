#include "emu/devices/programmer_model.h"

namespace emu {

ProgrammerModel::ProgrammerModel(ProgrammerTarget* target, Timing timing)
    : target_(target ? target : &released_), timing_(timing) {}

void ProgrammerModel::advance(Picos now) {
    // TxD is constant since txd_since_, so at most one VPP edge is due.
    Picos hold = lines_.txd_mark ? timing_.vpp_off_after : timing_.vpp_on_after;
    bool want_vpp = !lines_.txd_mark;
    if (lines_.vpp == want_vpp) return;
    Picos due = txd_since_ + hold;
    if (due > now) return;
    lines_.vpp = want_vpp;
    vpp_edges_.push_back({due, want_vpp});
}

void ProgrammerModel::dtr(bool level, Picos now) {
    advance(now);
    lines_.dtr = level;
}

void ProgrammerModel::rts(bool level, Picos now) {
    advance(now);
    if (level == lines_.rts) return;
    lines_.rts = level;
    target_->clock(level, lines_, now);
}

void ProgrammerModel::txd(bool mark, Picos now) {
    advance(now);
    if (mark == lines_.txd_mark) return;
    lines_.txd_mark = mark;
    txd_since_ = now;
}

bool ProgrammerModel::cts(Picos now) {
    advance(now);
    return target_->cts(lines_, now);
}

bool ProgrammerModel::vpp_at(Picos now) {
    advance(now);
    return lines_.vpp;
}

}  // namespace emu
