// PGXPROG's link to the resident PGX21: the presence test, the pin codes
// and the far procedures SETPIN and GETPIN, through interrupt 52h exactly
// as the driver's interface describes it (docs/driver-interface.md).
#pragma once
#include <stdint.h>

enum LinkResult : uint8_t {
    kLinkOk,
    kLinkNoDriver,      // vector 52h leads nowhere, or AX is not E298h after function 7
    kLinkIncomplete,    // a driver answers but does not hand out a pin or procedure
};

// Finds the driver and fetches everything a session needs.
LinkResult link_open();

// The driver's help-file name (function 8), NUL-terminated in `buf` (room
// for 9 bytes at least); false when there is no driver or it gives none.
bool link_help_file(char *buf);

// Pin codes as the driver handed them out (function 3).
extern uint16_t PinVcc, PinData, PinClock, PinSda, PinScl;

// Far calls of SETPIN(pin, value) and GETPIN(pin).
void set_pin(uint16_t pin, uint16_t value);
uint16_t get_pin(uint16_t pin);
