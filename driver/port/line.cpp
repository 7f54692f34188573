// The programmer link on the UART's modem-control lines: probe and set-up,
// the start sequence that raises the programming voltage, bit clocking with
// read-back, and the single-line operations.
//
// Each routine is a leaf, with the waits expanded in place: the pin
// procedures call them on the client's stack, of which they may use only a
// few bytes.
#include "driver/port/line.h"
#include "driver/port/bit_wait.h"
#include "driver/port/timer.h"
#include "driver/port/uart.h"
#include "rt/ports.h"

// LSR reads allowed per character of the start sequence. At divisor 1 THRE
// comes back within one character time, 86.8 us: about 100 reads on an ISA
// bus, under 900 even at 0.1 us a read. A transmitter that is still busy
// after this many reads is dead, and interrupts are disabled meanwhile.
static const uint16_t kThrePollLimit = 16384;

// The UART register at `offset`. PortBase is read afresh at each access
// rather than kept in a register, and the registers the probe gives back
// are kept in memory: the routines then fit in the few bytes of stack a pin
// procedure may use.
static inline __attribute__((always_inline)) uint16_t UartPort(uint16_t offset)
{
    return (uint16_t)(*(volatile uint16_t *)&PortBase + offset);
}

static inline __attribute__((always_inline)) uint8_t ReadCts() { return (inb(UartPort(kUartMsr)) & kMsrCts) ? 1 : 0; }

// IER, LCR and MCR as the probe found them.
static uint8_t SavedIer, SavedLcr, SavedMcr;

extern "C" void ProbeProgrammer()
{
    bool timer_counts = PitPhaseSyncInPlace();
    LineMode = kLineNotReady;
    ProbeStatus = kProbeNoPort;
    if (PortBase == 0)
        return;
    ProbeStatus = kProbeFailed;
    // Without a counting timer no settling time could be kept: fail before
    // the port is touched rather than send untimed pulses.
    if (!timer_counts)
        return;

    SavedLcr = inb(UartPort(kUartLcr));
    SavedMcr = inb(UartPort(kUartMcr));
    outb(UartPort(kUartFcr), kFcrClearFifosOff);
    outb(UartPort(kUartLcr), kLcr8N1);
    SavedIer = inb(UartPort(kUartIer));  // DLAB is 0 now: IER, not DLM
    outb(UartPort(kUartIer), 0);
    outb(UartPort(kUartMcr), 0);
    BitWait();
    // The programmer holds CTS off while DTR and RTS are off.
    if (ReadCts())
        goto give_back;

    // Ten RTS pulses with DTR held on.
    for (uint8_t i = 0; i < 21; i++) {
        outb(UartPort(kUartMcr), (i & 1) ? (kMcrDtr | kMcrRts) : kMcrDtr);
        BitWait();
    }
    // Echo test: with RTS off, CTS follows DTR.
    for (uint8_t k = 1; k <= 10; k++) {
        uint8_t dtr = k & 1;
        outb(UartPort(kUartMcr), dtr);
        BitWait();
        if (ReadCts() != dtr)
            goto give_back;
    }

    outb(UartPort(kUartLcr), kLcrDlab);
    outb(UartPort(kUartDll), 1);
    outb(UartPort(kUartDlm), 0);
    outb(UartPort(kUartLcr), kLcr8N1);
    ProbeStatus = kProbeFound;
    LineMode = kLineStartOwed;
    ModemControlShadow = 0;
    return;

give_back:
    // FCR cannot be read back, so the FIFOs stay off, as a BIOS leaves them
    // (an 8250 or 16450 ignores the write). It goes first, while LCR still
    // holds 03h and +2 is FCR on every member of the family; IER before the
    // saved LCR for the same reason.
    outb(UartPort(kUartFcr), kFcrFifosOff);
    outb(UartPort(kUartIer), SavedIer);
    outb(UartPort(kUartLcr), SavedLcr);
    outb(UartPort(kUartMcr), SavedMcr);
}

extern "C" void ClockBit(uint8_t bit)
{
    if (LineMode == kLineNotReady)
        return;
    if (LineMode == kLineStartOwed) {
        // Start sequence: break (the programming voltage) for 4000 units,
        // then off for three 00h characters sent back to back with
        // interrupts disabled, whose start and data bits keep TxD at space
        // as break does, and on again while the third is still going out.
        outb(UartPort(kUartLcr), kLcr8N1Break);
        PitDelayInPlace(4000);
        outb(UartPort(kUartLcr), kLcr8N1);
        cli();
        for (uint8_t i = 3; i != 0; i--) {
            outb(UartPort(kUartThr), 0);
            uint16_t polls = kThrePollLimit;
            while (!(inb(UartPort(kUartLsr)) & kLsrThre)) {
                if (--polls == 0)
                    goto transmitter_dead;
            }
        }
        outb(UartPort(kUartLcr), kLcr8N1Break);
        sti();
        PitDelayInPlace(2);
        LineMode = kLineRunning;
    }

    {
        // Clock high for exactly one BitWait, and CTS sampled at its end,
        // with nothing allowed in between.
        cli();
        outb(UartPort(kUartMcr), bit | kMcrRts);
        BitWait();
        uint8_t read_back = ReadCts();
        LastReadBit = read_back;
        outb(UartPort(kUartMcr), bit & read_back);
        sti();
        BitWait();
        if (read_back != bit) {
            for (uint8_t i = 4; i != 0; i--)
                BitWait();
        }
    }
    return;

transmitter_dead:
    // THRE never came: break goes back on and the link counts as lost, as
    // after a failed probe, until the next power-up probes again. No bit is
    // clocked.
    outb(UartPort(kUartLcr), kLcr8N1Break);
    sti();
    LineMode = kLineNotReady;
}

extern "C" uint8_t ReadCtsLine()
{
    if (LineMode == kLineNotReady)
        return 0;
    return ReadCts();
}

extern "C" void SetDtrLine(uint8_t level)
{
    if (LineMode == kLineNotReady)
        return;
    ModemControlShadow = (uint8_t)((ModemControlShadow & ~kMcrDtr) | level);
    outb(UartPort(kUartMcr), ModemControlShadow);
    BitWait();
}

extern "C" void SetRtsLine(uint8_t level)
{
    if (LineMode == kLineNotReady)
        return;
    ModemControlShadow = (uint8_t)((ModemControlShadow & ~kMcrRts) | (level << 1));
    outb(UartPort(kUartMcr), ModemControlShadow);
    BitWait();
}
