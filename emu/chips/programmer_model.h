// The device programmer as the serial port sees it: DTR is the data line
// (open-drain, see programmer_target.h), RTS the clock, CTS the data coming
// back, and the programming voltage VPP is switched on by holding TxD at
// space (the UART's break condition).
//
// VPP is filtered: it comes on once TxD has stayed at space for
// `vpp_on_after` without interruption, and goes off once TxD has stayed
// at mark for `vpp_off_after`. The short marks of the driver's start sequence (the
// moment before the first of three back-to-back 00h characters and their
// stop bits, one bit time each at 115,200 bit/s) therefore do not drop it.
// The filter is evaluated lazily: a VPP edge is recorded at the exact time
// it happened when the model is next called at or after that time.
#pragma once
#include <deque>
#include <utility>
#include <vector>

#include "emu/chips/programmer_target.h"
#include "emu/machine/io_device.h"

namespace emu {

struct ProgrammerTiming {
    // How long TxD must hold a level before VPP follows it.
    Picos vpp_on_after = 1 * kPicosPerMilli;
    Picos vpp_off_after = 100 * kPicosPerMicro;
    // How long CTS lags behind the level driven onto the data line (pull-up
    // against cable capacitance, taken as a pure delay). 0: no lag. A driver
    // that samples CTS sooner after a change reads the old level.
    Picos cts_settle = 0;
};

class ProgrammerModel : public LineDevice {
public:
    using Timing = ProgrammerTiming;
    struct VppEdge {
        Picos time;
        bool on;
    };

    // With no target the chip releases the line (CTS follows DTR).
    explicit ProgrammerModel(ProgrammerTarget* target = nullptr, Timing timing = {});
    void set_target(ProgrammerTarget* target);

    void dtr(bool level, Picos now) override;
    void rts(bool level, Picos now) override;
    void txd(bool mark, Picos now) override;
    bool cts(Picos now) override;

    // Brings the VPP filter up to `now` and tells its state.
    bool vpp_at(Picos now);
    const std::vector<VppEdge>& vpp_edges() const { return vpp_edges_; }
    // The inputs as last seen (VPP as of the last call).
    const ProgrammerLines& lines() const { return lines_; }

private:
    void advance(Picos now);
    // Notes the level the target drives onto CTS after a change at `t`.
    void note_cts(Picos t);

    FixedTarget released_;
    ProgrammerTarget* target_;
    Timing timing_;
    ProgrammerLines lines_;
    Picos txd_since_ = 0;  // TxD has held its level since then
    std::vector<VppEdge> vpp_edges_;
    // With a settle time: the driven level and its changes still settling.
    bool cts_driven_ = false;
    bool cts_settled_ = false;
    std::deque<std::pair<Picos, bool>> cts_settling_;
};

}  // namespace emu
