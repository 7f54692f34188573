// Stand-ins for the line layer and the pin procedures, so that the main
// line links without them: no port is touched, and the probe finds no
// programmer (or, built with PROBE_FINDS_PROGRAMMER, always finds one).
#include "driver/pin_procedures.h"
#include "driver/port/line.h"

extern "C" {
uint16_t PortBase;
uint8_t ProbeStatus;
uint8_t LineMode;
uint8_t LastReadBit;
uint8_t ModemControlShadow;
uint16_t ClockLevel;
uint8_t DataLevel;

#ifdef PROBE_FINDS_PROGRAMMER
void ProbeProgrammer() { ProbeStatus = 0; }
#else
void ProbeProgrammer() { ProbeStatus = 2; }
#endif
void ClockBit(uint8_t) {}
uint8_t ReadCtsLine() { return 0; }
void SetDtrLine(uint8_t) {}
void SetRtsLine(uint8_t) {}
}

asm(".code16\n"
    ".text\n"
    ".globl SETPIN\n"
    "SETPIN: lretw $4\n"
    ".globl GETPIN\n"
    "GETPIN: movw $1, %ax\n"
    "        lretw $2\n");
