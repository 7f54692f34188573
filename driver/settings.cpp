// The set-up values the command line chooses; the resident copy keeps them.
#include "driver/settings.h"

extern "C" {
uint8_t ComNumber;
uint16_t PortOffset;
uint16_t HighFlag;
FarPtr OldServiceVector;
}
