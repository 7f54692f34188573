// A LineDevice tap that writes the serial lines as a Value Change Dump
// (IEEE 1364 VCD, timescale 1 ns) for a waveform viewer such as GTKWave.
// Signals: DTR, RTS, TxD (1 = mark), CTS (each answer the device gives,
// sampled after every DTR/RTS edge, and at the moment of every change the
// models know of before a report shows it: VPP's filtered edges and the
// chip's delayed output) and, when a programmer model is given,
// its VPP with the filter's exact edge times. With a chip behind the
// programmer, the chip's own signals (chip.h: its output, and for the PIC
// program mode, the last command and the programming cycle) follow in a
// scope of their own.
#pragma once
#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>

#include "emu/machine/io_device.h"

namespace emu {

class Chip;
class ProgrammerModel;

class VcdTrace : public LineDevice {
public:
    // Writes to `out`; reports go on to `inner` (CTS 0 without one). Pass
    // the programmer model again as `vpp` to trace its programming voltage.
    explicit VcdTrace(std::ostream& out, LineDevice* inner = nullptr, ProgrammerModel* vpp = nullptr,
                      const Chip* chip = nullptr);
    // Writes to a file it owns; good() tells whether it could be created.
    explicit VcdTrace(const std::string& path, LineDevice* inner = nullptr, ProgrammerModel* vpp = nullptr,
                      const Chip* chip = nullptr);

    bool good() const { return out_.good(); }

    void dtr(bool level, Picos now) override;
    void rts(bool level, Picos now) override;
    void txd(bool mark, Picos now) override;
    bool cts(Picos now) override;

    // Brings the VPP filter up to `end`, writes a last timestamp so the
    // viewer shows the final levels up to then, and flushes.
    void finish(Picos end);
    // Ends a file written by name; false when any of it could not be
    // written.
    bool close();

private:
    enum Signal { kDtr, kRts, kTxd, kCts, kVpp, kSignals };

    void write_header();
    // Writes the timestamp for a change at `t` (a late change at the last one).
    void stamp(Picos t);
    void change(Signal s, bool level, Picos t);
    void catch_up_vpp();
    // VPP and chip edges up to `now`, in time order, each with CTS as it
    // then stood.
    void catch_up(Picos now);
    static constexpr Picos kNoTime = ~Picos(0);
    // Chip signal changes up to `now` (all of them when `now` is ~0).
    void catch_up_chip(Picos now);
    std::string chip_value(int signal, uint32_t value) const;
    void sample_cts(Picos now);

    std::ofstream file_;
    std::ostream& out_;
    LineDevice* inner_;
    ProgrammerModel* vpp_;
    size_t vpp_seen_ = 0;
    const Chip* chip_;
    size_t chip_seen_ = 0;
    bool level_[kSignals];
    Picos last_ns_ = 0;
    bool time_written_ = false;
};

}  // namespace emu
