// PGXPROG's link to the resident PGX21: the presence test, the pin codes
// and the far procedures SETPIN and GETPIN, through interrupt 52h exactly
// as the driver's interface describes it (docs/driver-interface.md).
#pragma once
#include <stdint.h>
#include "rt/farptr.h"

enum LinkResult : uint8_t {
    kLinkOk,
    kLinkNoDriver,    // vector 52h leads nowhere, or AX is not E298h after function 7
    kLinkIncomplete,  // a driver answers but does not hand out a pin or procedure
};

// Finds the driver and fetches everything a session needs.
LinkResult LinkOpen();

// The driver's help-file name (function 8), NUL-terminated in `buf` (room
// for 9 bytes at least); false when there is no driver or it gives none.
bool LinkHelpFile(char *buf);

// Pin codes as the driver handed them out (function 3).
extern uint16_t PinVcc, PinData, PinClock, PinSda, PinScl;

// Far addresses of SETPIN and GETPIN (function 6).
extern FarPtr SetPinAddress, GetPinAddress;

// Far calls of SETPIN(pin, value) and GETPIN(pin), expanded at each use:
// every bit of a chip's protocol is a few of them. The procedures remove
// their own arguments and keep DS, ES, SS, SP, BP and SI; BX, CX, DX, DI
// and the flags may change, and some calls come back with interrupts
// enabled.
static inline void SetPin(uint16_t pin, uint16_t value)
{
    uint16_t ax, dx;
    asm volatile("pushw %%ax\n\t"
                 "pushw %%dx\n\t"
                 "lcallw *%4"
                 : "=a"(ax), "=d"(dx)
                 : "0"(pin), "1"(value), "m"(SetPinAddress)
                 : "ebx", "ecx", "edi", "memory", "cc");
}

static inline uint16_t GetPin(uint16_t pin)
{
    uint16_t ax;
    asm volatile("pushw %%ax\n\t"
                 "lcallw *%2"
                 : "=a"(ax)
                 : "0"(pin), "m"(GetPinAddress)
                 : "ebx", "ecx", "edx", "edi", "memory", "cc");
    return ax;
}

