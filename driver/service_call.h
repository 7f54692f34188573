// The transient copy's own requests to interrupt 52h.
#pragma once
#include <stdint.h>
#include "rt/farptr.h"

// True when `v` cannot lead to a routine: it points into the interrupt
// vector table (0000:0000 among others), or above the top of conventional
// memory as the BIOS reports it and below the option ROMs at C0000h, where
// the BIOS's extended data and video memory lie. Calling through such a
// vector would run whatever bytes lie there.
bool VectorLeadsNowhere(FarPtr v);

// Interrupt 52h with AX = 7 and no other register set: AX as it comes back.
uint16_t PresenceQuery();

// Interrupt 52h with AX = 63h, BX = our PSP and ES:DI = TerminateStub:
// AX as it comes back.
uint16_t SendRemovalRequest();
