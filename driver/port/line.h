// The programmer link on the UART: DTR carries data out, RTS is the clock,
// CTS carries data back, and break on TxD applies the programming voltage.
#pragma once
#include <stdint.h>

// What the last probe found.
enum ProbeStatusValue : uint8_t {
    kProbeFound = 0,
    kProbeNoPort = 1,  // PortBase is 0
    kProbeFailed = 2,  // no programmer answered, or the timer does not count
};

// Where the link stands.
enum LineModeValue : uint8_t {
    kLineNotReady = 0,   // no probe has found the programmer: nothing moves
    kLineStartOwed = 1,  // found; the next bit sends the start sequence first
    kLineRunning = 2,    // the programming voltage is on; bits go out at once
};

extern "C" {
// Port-layer state; zero at program start.
extern uint16_t PortBase;  // UART register 0; 0 = no port
extern ProbeStatusValue ProbeStatus;
extern LineModeValue LineMode;
extern uint8_t LastReadBit;         // CTS sampled by the last ClockBit
extern uint8_t ModemControlShadow;  // DTR (bit 0) and RTS (bit 1) as last set

void ProbeProgrammer();
void ClockBit(uint8_t bit);
uint8_t ReadCtsLine();
void SetDtrLine(uint8_t level);
void SetRtsLine(uint8_t level);
}
