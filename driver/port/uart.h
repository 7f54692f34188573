// The registers of an 8250/16450/16550 UART that the programmer link uses,
// as offsets from PortBase, and their bits.
#pragma once
#include <stdint.h>

enum : uint16_t {
    kUartThr = 0,  // transmit holding (write, DLAB 0)
    kUartDll = 0,  // divisor latch low (DLAB 1)
    kUartIer = 1,  // interrupt enable (DLAB 0)
    kUartDlm = 1,  // divisor latch high (DLAB 1)
    kUartFcr = 2,  // FIFO control (write only)
    kUartLcr = 3,
    kUartMcr = 4,
    kUartLsr = 5,
    kUartMsr = 6,
};

// LCR: 8 data bits, no parity, 1 stop bit; break holds TxD at space, which
// is what switches the programmer's programming voltage on.
constexpr uint8_t kLcr8N1 = 0x03;
constexpr uint8_t kLcr8N1Break = 0x43;
constexpr uint8_t kLcrDlab = 0x80;

// FCR: FIFOs off, both FIFOs cleared.
constexpr uint8_t kFcrClearFifosOff = 0x06;
// FCR: FIFOs off, nothing cleared; what a PC BIOS leaves.
constexpr uint8_t kFcrFifosOff = 0x00;

// MCR: DTR carries data to the programmer, RTS is its clock. OUT1, OUT2
// and loopback always stay clear.
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;

constexpr uint8_t kLsrThre = 0x20;
constexpr uint8_t kMsrCts = 0x10;
