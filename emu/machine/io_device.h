// Interfaces between the emulated CPU's port bus and the devices behind it.
#pragma once
#include <cstdint>

namespace emu {

// Virtual time in picoseconds since the machine was powered on.
using Picos = uint64_t;

constexpr Picos kPicosPerSecond = 1000000000000ull;

// Readable constants for tests and models.
constexpr Picos kPicosPerMicro = 1000000ull;
constexpr Picos kPicosPerMilli = 1000000000ull;

// A device that answers I/O port accesses. `now` is the virtual time of the
// access (the bus time of the access itself already included).
class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual uint8_t in(uint16_t port, Picos now) = 0;
    virtual void out(uint16_t port, uint8_t value, Picos now) = 0;
};

// What hangs on a serial port's connector. The UART reports every change of
// its outputs with the virtual time it happened at; the device answers CTS
// (and may look at the time it is asked at).
class LineDevice {
public:
    virtual ~LineDevice() = default;
    virtual void dtr(bool level, Picos now) = 0;
    virtual void rts(bool level, Picos now) = 0;
    // TxD level: true = mark (idle, logic 1), false = space (start bits,
    // zero data bits, break).
    virtual void txd(bool mark, Picos now) = 0;
    virtual bool cts(Picos now) = 0;
};

}  // namespace emu
