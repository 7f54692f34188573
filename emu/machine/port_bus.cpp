#include "emu/machine/port_bus.h"

namespace emu {

PortBus::PortBus() {
    for (auto& d : map_)
        d = nullptr;
    attach(0x61, 0x61, &port61_);
}

void PortBus::attach(uint16_t first, uint16_t last, IoDevice* dev) {
    for (uint32_t p = first; p <= last; p++)
        map_[p] = dev;
}

void PortBus::detach(IoDevice* dev) {
    for (auto& d : map_)
        if (d == dev)
            d = nullptr;
}

uint8_t PortBus::in(uint16_t port, Picos now) {
    IoDevice* d = map_[port];
    uint8_t v = d ? d->in(port, now) : 0xFF;
    if (logging_)
        log_.push_back({port, v, false, now});
    return v;
}

void PortBus::out(uint16_t port, uint8_t value, Picos now) {
    if (logging_)
        log_.push_back({port, value, true, now});
    if (IoDevice* d = map_[port])
        d->out(port, value, now);
}

}  // namespace emu
