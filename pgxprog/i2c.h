// I2C master on the driver's SDA and SCL pins, in standard mode (100 kHz).
//
// SDA is DTR through the programmer's open drain (the chip can only pull
// it low), SCL is RTS, and GETPIN(SDA) reads the line back on CTS. Each
// edge keeps the datasheets' standard-mode minimums
//   tHIGH 4.0 us, tLOW 4.7 us, tSU:STA 4.7 us, tHD:STA 4.0 us,
//   tSU:DAT 250 ns, tSU:STO 4.7 us, tBUF 4.7 us
// on the interval timer, counted in the timer mode found: the driver's
// documented wait after every line change (a fall of 18 counts before
// SETPIN comes back, 7.5 us in mode 3) is credited, and what a rule needs
// beyond it we wait ourselves from the moment SETPIN came back. Standard
// mode needs nothing beyond it on any PC, so then no time is spent reading
// the timer; a shorter driver wait or a longer rule would be waited out.
#pragma once
#include <stdint.h>

// Works out the waits in timer counts (after ClockStart()) and lets both
// lines go high.
void I2cBegin();
// START (a repeated START when the bus is not idle).
void I2cStart();
void I2cStop();
// Sends a byte; true when the chip acknowledged it.
bool I2cWrite(uint8_t byte);
// Reads a byte and answers ACK (`more`) or NACK.
uint8_t I2cRead(bool more);
// The level of SDA with the master letting it go: false when something
// holds the line low (or no programmer answers).
bool I2cSdaReleased();
