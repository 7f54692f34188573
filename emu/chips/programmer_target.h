// What sits behind the programmer's data line: the chip being programmed,
// or a fault. The programmer model (programmer_model.h) asks its target for
// CTS and tells it about every clock edge; each target decides what CTS the
// UART sees.
//
// On a healthy programmer the data line is open-drain: DTR drives it
// through a pull-up and the chip can only pull it low, so
// CTS = DTR AND (the chip's output).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "emu/machine/io_device.h"

namespace emu {

// The programmer's inputs as they stand at the moment of a call.
struct ProgrammerLines {
    bool dtr = false;
    bool rts = false;
    bool txd_mark = true;
    bool vpp = false;
};

class ProgrammerTarget {
public:
    virtual ~ProgrammerTarget() = default;
    virtual bool cts(const ProgrammerLines& lines, Picos now) = 0;
    // RTS, the programmer's clock, changed; `lines.rts` is the new level.
    virtual void clock(bool rising, const ProgrammerLines& lines, Picos now) { (void)rising, (void)lines, (void)now; }
    // DTR, the data line as the programmer drives it, changed; `lines.dtr`
    // is the new level. Reported before clock() when both change at once.
    virtual void data(const ProgrammerLines& lines, Picos now) { (void)lines, (void)now; }
    // The programming voltage came on or went off (`lines.vpp`) at `at`,
    // which may lie before the call but never before an earlier report.
    virtual void vpp(const ProgrammerLines& lines, Picos at) { (void)lines, (void)at; }
};

// Targets with no memory: a working chip that never pulls the line, and the
// faults a probe has to tell apart from it.
enum class Wiring {
    kReleases,       // output 1: CTS follows DTR
    kStuckLow,       // output stuck at 0: the line is held low, CTS always off
    kStuckHigh,      // output stuck at 1: same as releasing on an open drain
    kCtsAlwaysOn,    // CTS shorted on (not possible through the open drain)
    kCtsFollowsRts,  // miswired: CTS carries the clock instead of the data
};

class FixedTarget : public ProgrammerTarget {
public:
    explicit FixedTarget(Wiring wiring = Wiring::kReleases) : wiring_(wiring) {}
    void set_wiring(Wiring wiring) { wiring_ = wiring; }
    bool cts(const ProgrammerLines& lines, Picos now) override;

private:
    Wiring wiring_;
};

// A chip with a serial shift register. At each rising edge of RTS it takes
// the DTR level as the bit clocked in, and from that edge until the next
// rising edge it presents the next scripted bit on its output, so that
// during the clock-high phase CTS = DTR AND (scripted bit). With the
// scripted bits used up it returns `idle_bit` (1: releases the line).
//
// A chip answers only in programming mode: with `needs_vpp` (the default) a
// clock edge without the programming voltage is recorded but consumes no
// scripted bit, and while VPP is off the output is released. The probe's
// clock pulses, made without VPP, therefore leave the script alone.
class ShiftRegisterTarget : public ProgrammerTarget {
public:
    struct ClockedBit {
        Picos time;     // the rising edge of RTS
        bool dtr;       // the bit clocked in
        bool vpp;       // programming voltage at that edge
        bool returned;  // the bit presented from this edge on
        bool answered;  // in programming mode: the bit came from the script
    };

    enum class Hold {
        kUntilNextRise,   // output held from one rising edge to the next
        kWhileClockHigh,  // output released again when RTS falls
    };

    bool idle_bit = true;
    bool needs_vpp = true;
    Hold hold = Hold::kUntilNextRise;

    // Appends bits to return, in clock order.
    void script(std::initializer_list<int> bits);
    // Appends the `count` low bits of `value`, most significant first unless
    // `msb_first` is false.
    void script_value(uint32_t value, int count, bool msb_first = true);
    size_t script_left() const { return script_.size() - next_; }

    const std::vector<ClockedBit>& clocked() const { return clocked_; }
    // The DTR bits clocked in while VPP was on, in order.
    std::vector<bool> bits_in() const;
    // `count` of bits_in() from `first`, packed most significant first
    // unless `msb_first` is false.
    uint32_t value_in(size_t first, int count, bool msb_first = true) const;

    bool cts(const ProgrammerLines& lines, Picos now) override;
    void clock(bool rising, const ProgrammerLines& lines, Picos now) override;

private:
    std::vector<bool> script_;
    size_t next_ = 0;
    bool output_ = true;
    std::vector<ClockedBit> clocked_;
};

}  // namespace emu
