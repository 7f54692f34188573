// The interval-timer waits as routines, for callers outside the port layer.
#include "driver/port/timer.h"

extern "C" NO_FRAME_POINTER bool PitPhaseSync() { return PitPhaseSyncInPlace(); }

extern "C" NO_FRAME_POINTER void PitDelay(uint16_t units) { PitDelayInPlace(units); }
