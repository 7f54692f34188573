// Stand-ins for the line layer and the pin procedures: no port is touched
// and the probe always finds the programmer. DOSBox has no programmer, so
// this is how its own DOS takes the main line through installation and
// removal.
#include "driver/pin_procedures.h"
#include "driver/port/line.h"

extern "C" {
uint16_t PortBase;
ProbeStatusValue ProbeStatus;
LineModeValue LineMode;
uint8_t LastReadBit;
uint8_t ModemControlShadow;
uint16_t ClockLevel;
uint8_t DataLevel;

void ProbeProgrammer() { ProbeStatus = kProbeFound; }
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
