// A chip behind the programmer: a programmer target (programmer_target.h)
// with contents the host can load and save, a list of the timing and
// protocol rules the lines broke, and the chip's own side of the wires for
// a trace.
//
// Host-side use:
//
//   std::unique_ptr<Chip> chip = make_chip("24c02");     // or "pic16f84a"
//   chip->load_file("eeprom.bin", &error);              // else it starts erased
//   ProgrammerModel model(chip.get());                  // on COM1: m.com(1).attach(&model)
//   ... run the programming software ...
//   chip->save_file("eeprom.bin", &error);
//   for (const ChipViolation& v : chip->violations()) puts(v.text().c_str());
//
// Each model checks its datasheet's rules at every edge it sees and records
// every breach with the virtual time of the edge that showed it and the
// rule's name as the datasheet writes it ("tLOW", "tset1", ...). A breach
// is only recorded: the chip goes on as the model's header says.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/chips/programmer_target.h"

namespace emu {

struct ChipViolation {
    Picos time;
    std::string rule;    // the datasheet's name for the rule
    std::string detail;  // what the lines did, with the limit
    Picos short_by = 0;  // a timing rule: how much time was missing

    // "12.345678 ms  tLOW: SCL low for 3.100 us, at least 4.700 us"
    std::string text() const;
};

// A change of one of the chip's own signals, for a trace.
struct ChipSignalEdge {
    Picos time;
    int signal;  // index into Chip::signals()
    uint32_t value;
};

struct ChipSignal {
    const char* name;
    int width;  // bits
    uint32_t initial;
};

class Chip : public ProgrammerTarget {
public:
    // "24c01" ... "24c16", "24c01a", "24c02a", "24c04a", "pic16f84a".
    virtual const char* kind() const = 0;

    // Contents: every cell erased (FFh bytes, 3FFFh words).
    virtual void erase() = 0;
    // The chip's file format: raw binary of exactly the chip's size for the
    // EEPROMs, Intel HEX (8-bit merged) for the PIC. A file that does not
    // fit leaves the contents as they were and says why.
    virtual bool load_file(const std::string& path, std::string* error) = 0;
    virtual bool save_file(const std::string& path, std::string* error) const = 0;

    const std::vector<ChipViolation>& violations() const { return violations_; }
    // Whether the chip ever answered: pulled its data line low (an
    // acknowledge, a 0 read out). Breaches recorded by a chip that never
    // answered come from lines driven for another kind of chip.
    bool answered() const { return answered_; }
    void clear_violations() { violations_.clear(); }

    // The chip's side of the wires, as it changes. Edges come in time
    // order; some lie ahead of the last report (an output that becomes
    // valid after a delay). The first signal is the chip's output on the
    // data line (drive() below).
    virtual std::vector<ChipSignal> signals() const = 0;
    const std::vector<ChipSignalEdge>& signal_edges() const { return edges_; }

    // ProgrammerTarget: the programmer reads the data line on CTS.
    bool cts(const ProgrammerLines& lines, Picos now) override { return data_line(lines, now); }

protected:
    // The chip's output on the data line, which reaches the line through
    // the programmer's open drain (programmer_target.h): the line is high
    // only while DTR pulls it up and the chip lets it go, and CTS reads it.
    // A level the chip puts out on a clock edge becomes valid `delay`
    // later (24Cxx tAA, PIC16F84A tdly3); until then the output keeps the
    // level it had. At power-up the chip lets the line go (high).
    void drive(bool level, Picos now, Picos delay);
    // The chip's own output at `now`: true released, false pulling low.
    bool out_at(Picos now) const { return now >= out_due_ ? out_next_ : out_prev_; }
    // The data line at `now`, both sides together.
    bool data_line(const ProgrammerLines& lines, Picos now) const { return lines.dtr && out_at(now); }

    void violate(Picos time, const char* rule, std::string detail);
    // Records `rule` when less than `limit` has passed since `since`.
    void check_min(Picos now, Picos since, Picos limit, const char* rule, const char* what);
    // Records `value` on `signal` at `time` unless it already holds it.
    void trace(Picos time, int signal, uint32_t value);

private:
    std::vector<ChipViolation> violations_;
    std::vector<ChipSignalEdge> edges_;
    std::vector<uint32_t> traced_;  // last value per signal
    // The output: `out_prev_` until `out_due_`, then `out_next_`.
    bool out_prev_ = true, out_next_ = true;
    Picos out_due_ = 0;
    bool answered_ = false;
};

// The chip of that kind, erased; nullptr for an unknown kind.
std::unique_ptr<Chip> make_chip(const std::string& kind);
// The kinds make_chip knows, for a usage text: "24c01|...|pic16f84a".
const char* ChipKinds();

// The violations, each rule once, in the order of its first breach: a
// rule broken once is its violation's text(); one broken more often is
//   "tSU:DAT broken 4012 times"
//   "  first 12.345678 ms  SDA set before SCL rise by 0.100 us, at least 0.250 us"
//   "  worst 45.000000 ms  SDA set before SCL rise by 0.050 us, at least 0.250 us"
// (worst: the most time missing; the first of them on a tie, and the
// "worst" line left out when that is the first breach itself).
std::vector<std::string> summarize_violations(const std::vector<ChipViolation>& violations);

// The line before the breaches of a chip that never answered ("the 24c02
// never answered ..."), or "".
std::string unanswered_note(const Chip& chip);

// "3.100 us", "12.345678 ms": a duration for a message.
std::string format_picos(Picos t);

}  // namespace emu
