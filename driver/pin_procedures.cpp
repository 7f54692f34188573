// SETPIN and GETPIN: pin requests turned into the port layer's operations.
// DATA and CLOCK are deferred: a whole clock pulse, data on DTR and the
// read-back from CTS, is made when the client lowers CLOCK or reads DATA
// while CLOCK is high. These run inside the client's far call (see
// pin_entry.S), on its stack: no locals are ever addressed.
#include "driver/pin_procedures.h"
#include "driver/port/line.h"
#include "driver/port/timer.h"
#include "driver/port/uart.h"
#include "driver/settings.h"
#include "rt/pc.h"
#include "rt/ports.h"

extern "C" {
uint16_t ClockLevel;
uint8_t DataLevel;

void PinSet(uint16_t pin, uint16_t value);
uint16_t PinGet(uint16_t pin);
}

// Probe the programmer again, apply the programming voltage at once when
// installed with HIGH, and start the pin state afresh. The probe's outcome
// is not examined: a failed probe leaves the lines dead until the next one.
static inline __attribute__((always_inline)) void PowerUp()
{
    ProbeProgrammer();
    if (HighFlag == 1) {
        outb(PortBase + kUartLcr, kLcr8N1Break);
        PitDelay(4000);
    }
    outb(kSystemControlPort, inb(kSystemControlPort) & ~kTimer2Gate);
    ClockLevel = 0;
    DataLevel = 0;
}

void PinSet(uint16_t pin, uint16_t value)
{
    switch (pin) {
    case kPinScl:
        SetRtsLine(value != 0);
        break;
    case kPinSda:
        SetDtrLine(value != 0);
        break;
    case kPinData:
        DataLevel = value == 1;
        break;
    case kPinClock: {
        // Only a stored 1 followed by a 0 is a falling clock. The level is
        // stored as passed; ClockBit does not look at it, so it can be
        // stored first.
        bool falling = value == 0 && ClockLevel == 1;
        ClockLevel = value;
        if (falling)
            ClockBit(DataLevel);
        break;
    }
    case kPinVcc:
        PowerUp();
        break;
    default:  // GND, VPP and codes that name no pin
        break;
    }
}

uint16_t PinGet(uint16_t pin)
{
    if (pin == kPinSda)
        return ReadCtsLine();
    if (pin == kPinData) {
        // A read while CLOCK is high makes the pulse with DTR on and takes
        // its read-back; the CLOCK low that follows makes no second pulse.
        bool high = ClockLevel == 1;
        ClockLevel = 0;
        if (high)
            ClockBit(1);
        return LastReadBit;
    }
    return 1;
}
