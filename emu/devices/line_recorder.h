// A LineDevice that writes down every report it gets, optionally passing
// everything on to another device (then CTS comes from that device).
#pragma once
#include <cstddef>
#include <vector>

#include "emu/machine/io_device.h"

namespace emu {

class LineRecorder : public LineDevice {
public:
    enum class Line { kDtr, kRts, kTxd, kCts };
    struct Event {
        Picos time;
        Line line;
        bool level;  // for kTxd true = mark; for kCts the answer given
    };

    explicit LineRecorder(LineDevice* inner = nullptr) : inner_(inner) {}

    // CTS answered when there is no inner device.
    bool cts_level = false;

    void dtr(bool level, Picos now) override;
    void rts(bool level, Picos now) override;
    void txd(bool mark, Picos now) override;
    bool cts(Picos now) override;

    // Everything, in the order it came: edges and CTS queries.
    const std::vector<Event>& events() const { return events_; }
    // Only the events of one line.
    std::vector<Event> of(Line line) const;
    size_t count(Line line) const;
    void clear() { events_.clear(); }

private:
    LineDevice* inner_;
    std::vector<Event> events_;
};

}  // namespace emu
