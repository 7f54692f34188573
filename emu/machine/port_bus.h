// The ISA I/O port space: port ranges mapped to devices, FFh from ports
// nobody answers, and an optional log of every access.
#pragma once
#include <cstdint>
#include <vector>

#include "emu/machine/io_device.h"

namespace emu {

struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool out;
    Picos time;
};

// System control port 61h: the BIOS and programs use it for the speaker
// gate (bit 0) and speaker data (bit 1). A plain latch is enough here.
class SystemControlPort : public IoDevice {
public:
    uint8_t in(uint16_t, Picos) override { return value; }
    void out(uint16_t, uint8_t v, Picos) override { value = v; }
    uint8_t value = 0x00;  // speaker off, as the BIOS leaves it
};

class PortBus {
public:
    PortBus();
    // Maps ports first..last (inclusive) to dev; a later mapping wins.
    void attach(uint16_t first, uint16_t last, IoDevice* dev);
    void detach(IoDevice* dev);

    uint8_t in(uint16_t port, Picos now);
    void out(uint16_t port, uint8_t value, Picos now);

    void set_logging(bool on) { logging_ = on; }
    const std::vector<PortAccess>& log() const { return log_; }
    void clear_log() { log_.clear(); }

    SystemControlPort& system_control() { return port61_; }

private:
    IoDevice* map_[65536];
    SystemControlPort port61_;
    bool logging_ = false;
    std::vector<PortAccess> log_;
};

}  // namespace emu
