#include "emu/devices/line_recorder.h"

namespace emu {

void LineRecorder::dtr(bool level, Picos now) {
    events_.push_back({now, Line::kDtr, level});
    if (inner_)
        inner_->dtr(level, now);
}

void LineRecorder::rts(bool level, Picos now) {
    events_.push_back({now, Line::kRts, level});
    if (inner_)
        inner_->rts(level, now);
}

void LineRecorder::txd(bool mark, Picos now) {
    events_.push_back({now, Line::kTxd, mark});
    if (inner_)
        inner_->txd(mark, now);
}

bool LineRecorder::cts(Picos now) {
    bool level = inner_ ? inner_->cts(now) : cts_level;
    events_.push_back({now, Line::kCts, level});
    return level;
}

std::vector<LineRecorder::Event> LineRecorder::of(Line line) const {
    std::vector<Event> out;
    for (const Event& e : events_)
        if (e.line == line)
            out.push_back(e);
    return out;
}

size_t LineRecorder::count(Line line) const {
    size_t n = 0;
    for (const Event& e : events_)
        n += e.line == line;
    return n;
}

}  // namespace emu
