// The registers of an 8250/16450/16550 UART that the programmer link uses,
// as offsets from PortBase, and their bits. Included by C++ and by line.S.
#pragma once
#include "rt/shared_constant.h"

SHARED_CONSTANT(uint16_t, kUartThr, 0)  // transmit holding (write, DLAB 0)
SHARED_CONSTANT(uint16_t, kUartDll, 0)  // divisor latch low (DLAB 1)
SHARED_CONSTANT(uint16_t, kUartIer, 1)  // interrupt enable (DLAB 0)
SHARED_CONSTANT(uint16_t, kUartDlm, 1)  // divisor latch high (DLAB 1)
SHARED_CONSTANT(uint16_t, kUartFcr, 2)  // FIFO control (write only)
SHARED_CONSTANT(uint16_t, kUartLcr, 3)
SHARED_CONSTANT(uint16_t, kUartMcr, 4)
SHARED_CONSTANT(uint16_t, kUartLsr, 5)
SHARED_CONSTANT(uint16_t, kUartMsr, 6)

// LCR: 8 data bits, no parity, 1 stop bit; break holds TxD at space, which
// is what switches the programmer's programming voltage on.
SHARED_CONSTANT(uint8_t, kLcr8N1, 0x03)
SHARED_CONSTANT(uint8_t, kLcr8N1Break, 0x43)
SHARED_CONSTANT(uint8_t, kLcrDlab, 0x80)

// FCR: FIFOs off, both FIFOs cleared.
SHARED_CONSTANT(uint8_t, kFcrClearFifosOff, 0x06)
// FCR: FIFOs off, nothing cleared; what a PC BIOS leaves.
SHARED_CONSTANT(uint8_t, kFcrFifosOff, 0x00)

// MCR: DTR carries data to the programmer, RTS is its clock. OUT1, OUT2
// and loopback always stay clear.
SHARED_CONSTANT(uint8_t, kMcrDtr, 0x01)
SHARED_CONSTANT(uint8_t, kMcrRts, 0x02)

SHARED_CONSTANT(uint8_t, kLsrThre, 0x20)
SHARED_CONSTANT(uint8_t, kMsrCts, 0x10)
