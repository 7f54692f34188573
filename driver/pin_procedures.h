// SETPIN and GETPIN: the far procedures that programming software calls
// directly once it has their addresses from interrupt 52h, function 6.
#pragma once
#include <stdint.h>

// PinCodes.
enum : uint16_t {
    kPinGnd = 1,
    kPinVcc = 2,
    kPinVpp = 3,
    kPinData = 4,
    kPinClock = 5,
    kPinSda = 6,
    kPinScl = 7,
};

extern "C" {
// Far entry points (far call, word arguments pushed in order, callee pops):
//   SETPIN(pin, value) -> AX (undefined)     GETPIN(pin) -> AX
void SETPIN();
void GETPIN();

// Pin state; zero at program start.
extern uint16_t ClockLevel;  // last value passed for CLOCK, as passed
extern uint8_t DataLevel;    // 1 when the last DATA value was exactly 1
}
