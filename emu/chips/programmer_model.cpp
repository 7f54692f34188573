#include "emu/chips/programmer_model.h"

namespace emu {

ProgrammerModel::ProgrammerModel(ProgrammerTarget* target, Timing timing) : timing_(timing) { set_target(target); }

void ProgrammerModel::set_target(ProgrammerTarget* target) {
    target_ = target ? target : &released_;
    cts_driven_ = cts_settled_ = target_->cts(lines_, 0);
    cts_settling_.clear();
}

void ProgrammerModel::note_cts(Picos t) {
    if (!timing_.cts_settle)
        return;
    bool level = target_->cts(lines_, t);
    if (level == cts_driven_)
        return;
    cts_driven_ = level;
    cts_settling_.push_back({t, level});
}

void ProgrammerModel::advance(Picos now) {
    // TxD is constant since txd_since_, so at most one VPP edge is due.
    Picos hold = lines_.txd_mark ? timing_.vpp_off_after : timing_.vpp_on_after;
    bool want_vpp = !lines_.txd_mark;
    if (lines_.vpp == want_vpp)
        return;
    Picos due = txd_since_ + hold;
    if (due > now)
        return;
    lines_.vpp = want_vpp;
    vpp_edges_.push_back({due, want_vpp});
    target_->vpp(lines_, due);
    note_cts(due);  // a chip may let go of the line without VPP
}

void ProgrammerModel::dtr(bool level, Picos now) {
    advance(now);
    if (level == lines_.dtr)
        return;
    lines_.dtr = level;
    target_->data(lines_, now);
    note_cts(now);
}

void ProgrammerModel::rts(bool level, Picos now) {
    advance(now);
    if (level == lines_.rts)
        return;
    lines_.rts = level;
    target_->clock(level, lines_, now);
    note_cts(now);
}

void ProgrammerModel::txd(bool mark, Picos now) {
    advance(now);
    if (mark == lines_.txd_mark)
        return;
    lines_.txd_mark = mark;
    txd_since_ = now;
    note_cts(now);
}

bool ProgrammerModel::cts(Picos now) {
    advance(now);
    if (!timing_.cts_settle)
        return target_->cts(lines_, now);
    while (!cts_settling_.empty() && cts_settling_.front().first + timing_.cts_settle <= now) {
        cts_settled_ = cts_settling_.front().second;
        cts_settling_.pop_front();
    }
    return cts_settled_;
}

bool ProgrammerModel::vpp_at(Picos now) {
    advance(now);
    return lines_.vpp;
}

}  // namespace emu
