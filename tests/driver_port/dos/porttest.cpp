// PORTTEST: a resident test bench for the programmer link. It links the
// real line layer, timer waits and pin procedures, sets PortBase (and
// HighFlag) from its command line, and serves scripted calls through
// interrupt 60h so that the host can drive each routine on its own:
//
//   PORTTEST <port base, hex> [HIGH]
//
//   int 60h: AX = function, BX = argument, CX bit 0 = run the routine with
//   interrupts enabled (else disabled). Returns AX = result and BX = FLAGS
//   as the routine left them (the IRET gives the caller its own back).
//
// It also hooks the user timer tick, int 1Ch, with a handler that writes
// 1Ch to the diagnostic port 80h: the port log then shows where in a
// routine's accesses a timer interrupt was taken.
#include "driver/pin_procedures.h"
#include "driver/port/line.h"
#include "driver/port/timer.h"
#include "driver/settings.h"
#include "rt/dos.h"
#include "rt/ports.h"
#include "rt/rt.h"

// The set-up values that the installation code owns in the driver proper.
extern "C" {
uint8_t ComNumber;
uint16_t PortOffset;
uint16_t HighFlag;
FarPtr OldServiceVector;

void porttest_service();
void porttest_tick();
uint16_t porttest_dispatch(uint16_t function, uint16_t argument);
extern char __stack_top[];
}

enum : uint16_t {
    FN_SEGMENT = 0,      // -> our segment
    FN_PROBE = 1,        // ProbeProgrammer -> ProbeStatus
    FN_CLOCK_BIT = 2,    // ClockBit(arg) -> LastReadBit
    FN_READ_CTS = 3,     // ReadCtsLine -> CTS
    FN_SET_DTR = 4,      // SetDtrLine(arg)
    FN_SET_RTS = 5,      // SetRtsLine(arg)
    FN_PHASE_SYNC = 6,   // PitPhaseSync -> 1 if the timer counted
    FN_PIT_DELAY = 7,    // PitDelay(arg)
    FN_BIT_WAIT = 8,     // one BitWait
    FN_PIT_READ = 9,     // one read of port 40h: turns the read phase over
    FN_SETPIN_OFF = 10,  // -> offset of SETPIN
    FN_GETPIN_OFF = 11,  // -> offset of GETPIN
};

uint16_t porttest_dispatch(uint16_t function, uint16_t argument) {
    switch (function) {
    case FN_SEGMENT: {
        uint16_t cs;
        asm("movw %%cs, %0" : "=r"(cs));
        return cs;
    }
    case FN_PROBE:
        ProbeProgrammer();
        return ProbeStatus;
    case FN_CLOCK_BIT:
        ClockBit((uint8_t)argument);
        return LastReadBit;
    case FN_READ_CTS:
        return ReadCtsLine();
    case FN_SET_DTR:
        SetDtrLine((uint8_t)argument);
        return 0;
    case FN_SET_RTS:
        SetRtsLine((uint8_t)argument);
        return 0;
    case FN_PHASE_SYNC:
        return PitPhaseSync();
    case FN_PIT_DELAY:
        PitDelay(argument);
        return 0;
    case FN_BIT_WAIT:
        BitWait();
        return 0;
    case FN_PIT_READ:
        return inb(pit::kChannel0);
    case FN_SETPIN_OFF:
        return (uint16_t)(uintptr_t)SETPIN;
    case FN_GETPIN_OFF:
        return (uint16_t)(uintptr_t)GETPIN;
    }
    return 0xFFFF;
}

static uint16_t ParseHex(const char* s) {
    uint16_t v = 0;
    for (; *s; s++) {
        char c = *s;
        uint8_t d;
        if (c >= '0' && c <= '9')
            d = (uint8_t)(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = (uint8_t)(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = (uint8_t)(c - 'a' + 10);
        else
            break;
        v = (uint16_t)(v * 16 + d);
    }
    return v;
}

int main() {
    static char arg[16];
    if (rt_arg_count() >= 1) {
        rt_arg(0, arg, sizeof arg);
        PortBase = ParseHex(arg);
    }
    if (rt_arg_count() >= 2) {
        rt_arg(1, arg, sizeof arg);
        if (arg[0] == 'H' || arg[0] == 'h')
            HighFlag = 1;
    }
    rt_restore_vectors();
    dos_set_vector(0x60, rt_far_address((const void*)porttest_service));
    dos_set_vector(0x1C, rt_far_address((const void*)porttest_tick));
    // PSP, then code, data and stack.
    dos_keep(0, (uint16_t)(0x10 + ((uintptr_t)__stack_top + 15) / 16));
}
