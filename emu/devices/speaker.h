// The PC speaker behind port 61h and the interval timer's channel 2.
//
// Port 61h bit 0 gates channel 2 and bit 1 lets its output through to the
// speaker; with both set, and channel 2 counting in mode 3 (a square wave),
// the speaker sounds kPitHz / N for reload value N (1,193,182 Hz / 1,193 is
// 1 kHz). A tone lasts from the write that sets both bits to the write that
// clears either. The BIOS's teletype sounds BEL (07h) as a beep of its own:
// channel 2 at count 1,331 (896 Hz, the IBM BIOS's count) for half a second.
//
// Each tone is reported when it ends, with its start, length and
// frequency, so the host can make it heard (dosrun rings the terminal's
// bell) and say when it sounded.
//
// Not modelled: the sound itself; a tone in a mode other than 3 (reported
// with the frequency of its reload all the same); a new count written while
// the speaker sounds (the tone keeps the frequency it started with); clicks
// made by toggling bit 1 by hand with the gate off; the other bits of port
// 61h (parity checks, the refresh toggle), which read back as written.
#pragma once
#include <functional>
#include <vector>

#include "emu/machine/io_device.h"

namespace emu {

class Pit;
class SystemControlPort;

struct Tone {
    Picos start = 0;
    Picos length = 0;
    double hz = 0;
    bool bell = false;  // the BIOS's beep for BEL
};

class Speaker : public IoDevice {
public:
    static constexpr uint8_t kGate = 0x01, kData = 0x02;
    static constexpr uint16_t kBellCount = 1331;
    static constexpr Picos kBellLength = kPicosPerSecond / 2;

    Speaker(SystemControlPort& port61, const Pit& pit) : port61_(port61), pit_(pit) {}

    // Port 61h: the latch, watched for the speaker bits.
    uint8_t in(uint16_t port, Picos now) override;
    void out(uint16_t port, uint8_t value, Picos now) override;

    void bell(Picos now);    // the teletype's BEL
    void finish(Picos now);  // a tone that still sounds ends here

    void on_tone(std::function<void(const Tone&)> cb) { on_tone_ = std::move(cb); }
    const std::vector<Tone>& tones() const { return tones_; }

private:
    void end(Picos now);

    SystemControlPort& port61_;
    const Pit& pit_;
    bool sounding_ = false;
    Tone current_;
    std::vector<Tone> tones_;
    std::function<void(const Tone&)> on_tone_;
};

}  // namespace emu
