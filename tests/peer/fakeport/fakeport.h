// fakeport: a serial port with our device programmer and a chip model behind
// it, for host programs that drive a programmer through the modem-control
// lines (PonyProg, and dosrun driving a real port). Built as a shared
// library and loaded with LD_PRELOAD into an unmodified program.
//
// What the program sees: opening the device path named by FAKEPORT_DEVICE
// (which need not exist) gives it the slave side of a fresh
// pseudo-terminal, so every termios call (tcgetattr, tcsetattr, cfmakeraw,
// tcflush, tcdrain) works as on a serial port. The modem-control ioctls on
// that descriptor never reach the terminal; they work the lines of an
// emu::ProgrammerModel (emu/chips/programmer_model.h) with the chip of
// emu::make_chip behind it:
//
//   TIOCMSET, TIOCMBIS, TIOCMBIC   DTR (data out) and RTS (clock out)
//   TIOCSBRK, TIOCCBRK             TxD held at space / back to mark: VPP
//   TCSBRK/TCSBRKP (tcsendbreak)   a break of 250 ms (arg 0), TxD at space
//   TIOCMGET                       CTS = the data line as the chip leaves
//                                  it; DSR = RTS looped back (the wiring a
//                                  port test of PonyProg's interfaces
//                                  expects); DTR and RTS as last set; CD
//                                  and RI off
//
// Time: each call reaches the model at the wall-clock time it was made
// (CLOCK_MONOTONIC), as emu::Picos since the device was opened. The chip's
// timing rules are therefore checked against what the program really did
// with its lines, scheduler delays included.
//
// Configuration (environment, read at the first open):
//
//   FAKEPORT_DEVICE      path to fake, e.g. /dev/ttyS0 (required)
//   FAKEPORT_CHIP        chip kind: 24c01 ... 24c16, pic16f84a (default:
//                        none, the line is released and CTS follows DTR)
//   FAKEPORT_FILE        chip contents (the chip's file format, chip.h):
//                        loaded at open when it exists, else the chip
//                        starts erased; saved at close or at exit, whole,
//                        through a temporary file in the same directory
//   FAKEPORT_VIOLATIONS  file the chip's rule violations are written to at
//                        close, one a line, then "N violations" and "M at
//                        DTR and RTS changed at once". A violation that a
//                        call changing DTR and RTS together produced (as
//                        opening the port does, and a program resetting
//                        both lines) ends in "[DTR and RTS at once]": a
//                        UART changes both in one register write, so the
//                        order the chip sees them in is the model's
//                        convention (DTR first), not the program's doing
//   FAKEPORT_STATS       file for figures of the session: counts of each
//                        kind of line call, the longest gap between them,
//                        the span from open to close, the programming
//                        voltage's edges, and the lines as the program
//                        left them ("at close DTR 0 RTS 0 break 0")
//   FAKEPORT_TRACE       the lines, VPP and the chip's own signals as a VCD
//                        trace (emu/chips/vcd_trace.h; GTKWave opens it)
//   FAKEPORT_LATENCY     latency profile of the port, below (default none)
//
// Latency profiles: a real port does not change its lines the instant the
// program asks. FakePortLatency states how late this one is: `per_call`
// is spent (busy-waiting) inside every modem-control ioctl after its
// effect, as a PCI UART costs a few microseconds and a USB adapter about a
// millisecond; with `status_period` the adapter reports modem status only
// at multiples of that period since open (as USB serial adapters poll
// their status endpoint), so TIOCMGET returns CTS and DSR as they stood at
// the last report. Profiles by name:
//
//   none   0, 0             the default: the lines follow at once
//   pci    20 us, 0
//   usb    1 ms, 16 ms
//
// What is not modelled: the terminal's own data path (bytes written go to
// the pseudo-terminal and are dropped), DCD and RI (always off), a program
// that opens the device twice (the second open fails with EBUSY),
// descriptors duplicated with dup() or passed to a child process.
#pragma once
#include <cstdint>
#include <string>

#include "emu/machine/io_device.h"

namespace fakeport {

struct FakePortLatency {
    emu::Picos per_call = 0;       // spent inside every line ioctl
    emu::Picos status_period = 0;  // 0: modem status is current
};

// The profile of that name ("none", "pci", "usb"); false for another name.
bool latency_profile(const std::string& name, FakePortLatency* latency);

}  // namespace fakeport
