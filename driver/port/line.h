// The programmer link on the UART: DTR carries data out, RTS is the clock,
// CTS carries data back, and break on TxD applies the programming voltage.
#pragma once
#include <stdint.h>

extern "C" {
// Port-layer state; zero at program start.
extern uint16_t PortBase;           // UART register 0; 0 = no port
extern uint8_t ProbeStatus;         // 0 found, 1 no port address, 2 probe failed
extern uint8_t LineMode;            // 0 not ready, 1 start sequence owed, 2 running
extern uint8_t LastReadBit;         // CTS sampled by the last ClockBit
extern uint8_t ModemControlShadow;  // DTR (bit 0) and RTS (bit 1) as last set

void ProbeProgrammer();
void ClockBit(uint8_t bit);
uint8_t ReadCtsLine();
void SetDtrLine(uint8_t level);
void SetRtsLine(uint8_t level);
}
