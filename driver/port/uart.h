// The registers of an 8250/16450/16550 UART that the programmer link uses,
// as offsets from PortBase, and their bits.
#pragma once
#include <stdint.h>

enum : uint16_t {
    UART_THR = 0,  // transmit holding (write, DLAB 0)
    UART_DLL = 0,  // divisor latch low (DLAB 1)
    UART_IER = 1,  // interrupt enable (DLAB 0)
    UART_DLM = 1,  // divisor latch high (DLAB 1)
    UART_FCR = 2,  // FIFO control (write only)
    UART_LCR = 3,
    UART_MCR = 4,
    UART_LSR = 5,
    UART_MSR = 6,
};

// LCR: 8 data bits, no parity, 1 stop bit; break holds TxD at space, which
// is what switches the programmer's programming voltage on.
constexpr uint8_t LCR_8N1 = 0x03;
constexpr uint8_t LCR_8N1_BREAK = 0x43;
constexpr uint8_t LCR_DLAB = 0x80;

// FCR: FIFOs off, both FIFOs cleared.
constexpr uint8_t FCR_CLEAR_FIFOS_OFF = 0x06;
// FCR: FIFOs off, nothing cleared; what a PC BIOS leaves.
constexpr uint8_t FCR_FIFOS_OFF = 0x00;

// MCR: DTR carries data to the programmer, RTS is its clock. OUT1, OUT2
// and loopback always stay clear.
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;

constexpr uint8_t LSR_THRE = 0x20;
constexpr uint8_t MSR_CTS = 0x10;
