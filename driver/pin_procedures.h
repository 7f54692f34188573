// SETPIN and GETPIN: the far procedures that programming software calls
// directly once it has their addresses from interrupt 52h, function 6.
#pragma once
#include <stdint.h>

// PinCodes.
enum : uint16_t {
    PIN_GND = 1,
    PIN_VCC = 2,
    PIN_VPP = 3,
    PIN_DATA = 4,
    PIN_CLOCK = 5,
    PIN_SDA = 6,
    PIN_SCL = 7,
};

extern "C" {
// Far entry points (far call, word arguments pushed in order, callee pops):
//   SETPIN(pin, value) -> AX (undefined)     GETPIN(pin) -> AX
void SETPIN();
void GETPIN();

// Pin state; zero at program start.
extern uint16_t ClockLevel;   // last value passed for CLOCK, as passed
extern uint8_t DataLevel;     // 1 when the last DATA value was exactly 1
}
