#include "emu/devices/speaker.h"

#include "emu/machine/port_bus.h"
#include "emu/devices/pit.h"
#include "emu/devices/timebase.h"

namespace emu {

uint8_t Speaker::in(uint16_t port, Picos now) { return port61_.in(port, now); }

void Speaker::out(uint16_t port, uint8_t value, Picos now) {
    port61_.out(port, value, now);
    bool on = (value & (kGate | kData)) == (kGate | kData);
    if (on == sounding_)
        return;
    if (!on)
        return end(now);
    sounding_ = true;
    current_ = Tone();
    current_.start = now;
    current_.hz = double(kPitHz) / double(pit_.reload(2) ? pit_.reload(2) : 65536);
}

void Speaker::bell(Picos now) {
    finish(now);
    Tone t;
    t.start = now;
    t.length = kBellLength;
    t.hz = double(kPitHz) / kBellCount;
    t.bell = true;
    tones_.push_back(t);
    if (on_tone_)
        on_tone_(t);
}

void Speaker::end(Picos now) {
    sounding_ = false;
    current_.length = now - current_.start;
    tones_.push_back(current_);
    if (on_tone_)
        on_tone_(current_);
}

void Speaker::finish(Picos now) {
    if (sounding_)
        end(now);
}

}  // namespace emu
