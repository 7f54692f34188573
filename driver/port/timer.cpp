// The interval-timer waits as routines, for callers outside the port layer.
#include "driver/port/timer.h"

extern "C" bool PitPhaseSync() { return PitPhaseSyncInPlace(); }

extern "C" void PitDelay(uint16_t units) { PitDelayInPlace(units); }
