// Set-up values taken from the command line at installation. They live on
// in the resident copy.
#pragma once
#include <stdint.h>
#include "rt/farptr.h"

extern "C" {
extern uint8_t ComNumber;        // 0: no port chosen; 1..4: COM1..COM4
extern uint16_t PortOffset;      // 0, or 8000h after BYPASS
extern uint16_t HighFlag;        // 1 after HIGH: power-up also applies VPP
extern FarPtr OldServiceVector;  // interrupt 52h as found at start
}
