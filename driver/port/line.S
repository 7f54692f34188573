/*
 * The programmer link on the UART's modem-control lines, and the interval
 * timer waits that time it: probe and set-up, the start sequence that
 * raises the programming voltage, bit clocking with read-back, and the
 * single-line operations. line.h and timer.h say what each routine does;
 * this file is how.
 *
 * Stack. SETPIN and GETPIN run these routines on the client's stack, of
 * which they may use 30 bytes all told, arguments and far return address
 * included. So nothing here pushes anything: the waits are near routines
 * (a 2-byte return address) that use only AL, DL and ECX, the callers keep
 * their own values in AH, and a counter that must outlive a wait lives in
 * memory. The C++ routines called from outside (ProbeProgrammer, ClockBit,
 * ...) keep the compiler's convention of rt/cabi.inc.
 *
 * Timing. A port access is one instruction, PortBase is read afresh for
 * each (see `uart`), and nothing but the wait lies between a line change
 * and the read that ends the wait: what a bit costs is the waits
 * themselves.
 *
 * The waits read the timer's low byte and then its high byte, always in
 * pairs, and compare the low byte by the sign of an 8-bit difference; IN
 * leaves the flags alone, so the high byte is read after the comparison.
 */
#include "rt/cabi.inc"
#include "driver/port/timer.h"
#include "driver/port/uart.h"
    .code16

/*
 * LSR reads allowed per character of the start sequence. At divisor 1
 * THRE comes back within one character time, 86.8 us: about 100 reads on
 * an ISA bus, under 900 even at 0.1 us a read. A transmitter that is still
 * busy after this many reads is dead, and interrupts are disabled
 * meanwhile.
 */
    .equ    kThrePollLimit, 16384

    /* Values of ProbeStatus and LineMode (line.h). */
    .equ    kProbeFound, 0
    .equ    kProbeNoPort, 1
    .equ    kProbeFailed, 2
    .equ    kLineNotReady, 0
    .equ    kLineStartOwed, 1
    .equ    kLineRunning, 2

/* DX = the UART register at offset `reg` from PortBase. */
.macro uart reg
    movw    PortBase, %dx
    .if \reg
    addw    $\reg, %dx
    .endif
.endm

/* AL = value, written to the UART register `reg`. */
.macro uart_out reg, value
    movb    \value, %al
    uart    \reg
    outb    %al, %dx
.endm

/*
 * Near: the settling wait (BitWait in timer.h). AL, DL and ECX are lost;
 * AH and everything else are kept.
 */
    .section .text.bit_wait, "ax", @progbits
bit_wait:
    inb     $pit.kChannel0, %al
    addb    $0xEF, %al              /* target: 17 below the first reading */
    movb    %al, %dl
    inb     $pit.kChannel0, %al
    movl    $kPitPollLimit, %ecx
1:  inb     $pit.kChannel0, %al
    subb    %dl, %al                /* negative: the target is passed */
    inb     $pit.kChannel0, %al
    js      2f
    decl    %ecx
    jnz     1b
2:  ret

/*
 * Near: PitDelay with the units in CX. AL, DL, ECX and pit_units are lost;
 * AH and everything else are kept.
 */
    .section .text.pit_delay, "ax", @progbits
pit_delay:
    movw    %cx, pit_units
    inb     $pit.kChannel0, %al
    movb    %al, %dl                /* the previous unit's target */
    inb     $pit.kChannel0, %al
1:  subb    $120, %dl
    movl    $kPitPollLimit, %ecx
2:  inb     $pit.kChannel0, %al
    subb    %dl, %al
    inb     $pit.kChannel0, %al
    js      3f
    decl    %ecx
    jnz     2b
    ret                             /* the timer has stopped */
3:  decw    pit_units
    jnz     1b
    ret

/*
 * Near: PitPhaseSync, its result in AL (1 or 0). CX and DX are lost.
 *
 * r2/r4 and r3/r5 are the same byte of the count two reads apart. The low
 * byte falls by several counts in that time and the high byte by at most
 * one, so d2 < d1 means r2 and r4 were low bytes and the read after r5
 * returns a low byte again. An odd number of reads per pass lets a failed
 * pass try the other phase next.
 */
    .section .text.pit_phase_sync, "ax", @progbits
pit_phase_sync:
    cli
    movw    $kPitSyncPassLimit, %cx
1:  inb     $pit.kChannel0, %al      /* r1 */
    inb     $pit.kChannel0, %al
    movb    %al, %dl                /* r2 */
    inb     $pit.kChannel0, %al
    movb    %al, %dh                /* r3 */
    inb     $pit.kChannel0, %al
    subb    %al, %dl                /* d1 = r2 - r4 */
    inb     $pit.kChannel0, %al
    subb    %al, %dh                /* d2 = r3 - r5 */
    cmpb    %dl, %dh
    jb      2f
    loop    1b
    sti
    movb    $0, %al
    ret
2:  sti
    movb    $1, %al
    ret

/* Near: AL = CTS as 0 or 1. DX is lost. */
    .section .text.read_cts, "ax", @progbits
read_cts:
    uart    kUartMsr
    inb     %dx, %al
    andb    $kMsrCts, %al
    shrb    $4, %al
    ret

/* The waits for callers outside this file. */
cfunc BitWait
    call    bit_wait
    cret
cend BitWait

cfunc PitDelay
    movw    %ax, %cx
    call    pit_delay
    cret
cend PitDelay

cfunc PitPhaseSync
    call    pit_phase_sync
    cret
cend PitPhaseSync

cfunc ProbeProgrammer
    call    pit_phase_sync
    movb    $kLineNotReady, LineMode
    movb    $kProbeNoPort, ProbeStatus
    cmpw    $0, PortBase
    je      9f
    movb    $kProbeFailed, ProbeStatus
    /* Without a counting timer no settling time could be kept: fail
       before the port is touched rather than send untimed pulses. */
    testb   %al, %al
    jz      9f

    uart    kUartLcr
    inb     %dx, %al
    movb    %al, saved_lcr
    uart    kUartMcr
    inb     %dx, %al
    movb    %al, saved_mcr
    uart_out kUartFcr, $kFcrClearFifosOff
    uart_out kUartLcr, $kLcr8N1
    uart    kUartIer                /* DLAB is 0 now: IER, not DLM */
    inb     %dx, %al
    movb    %al, saved_ier
    uart_out kUartIer, $0
    uart_out kUartMcr, $0
    call    bit_wait
    /* The programmer holds CTS off while DTR and RTS are off. */
    call    read_cts
    testb   %al, %al
    jnz     give_back

    /* Ten RTS pulses with DTR held on: 21 writes, RTS on at odd ones. */
    movb    $0, %ah
1:  movb    %ah, %al
    andb    $1, %al
    addb    %al, %al
    orb     $kMcrDtr, %al
    uart    kUartMcr
    outb    %al, %dx
    call    bit_wait
    incb    %ah
    cmpb    $21, %ah
    jb      1b

    /* Echo test, ten steps: with RTS off, CTS follows DTR. */
    movb    $1, %ah
2:  movb    %ah, %al
    andb    $1, %al                 /* DTR */
    uart    kUartMcr
    outb    %al, %dx
    call    bit_wait
    call    read_cts
    movb    %ah, %dl
    andb    $1, %dl
    cmpb    %dl, %al
    jne     give_back
    incb    %ah
    cmpb    $10, %ah
    jbe     2b

    uart_out kUartLcr, $kLcrDlab
    uart_out kUartDll, $1
    uart_out kUartDlm, $0
    uart_out kUartLcr, $kLcr8N1
    movb    $kProbeFound, ProbeStatus
    movb    $kLineStartOwed, LineMode
    movb    $0, ModemControlShadow
9:  cret

give_back:
    /* FCR cannot be read back, so the FIFOs stay off, as a BIOS leaves
       them (an 8250 or 16450 ignores the write). It goes first, while LCR
       still holds 03h and +2 is FCR on every member of the family; IER
       before the saved LCR for the same reason. */
    uart_out kUartFcr, $kFcrFifosOff
    uart_out kUartIer, saved_ier
    uart_out kUartLcr, saved_lcr
    uart_out kUartMcr, saved_mcr
    cret
cend ProbeProgrammer

/* ClockBit(bit): the bit is kept in AH throughout. */
cfunc ClockBit
    movb    %al, %ah
    cmpb    $kLineNotReady, LineMode
    je      9f
    cmpb    $kLineStartOwed, LineMode
    jne     3f
    /* Start sequence: break (the programming voltage) for 4000 units,
       then off for three 00h characters sent back to back with interrupts
       disabled, whose start and data bits keep TxD at space as break does,
       and on again while the third is still going out. */
    uart_out kUartLcr, $kLcr8N1Break
    movw    $4000, %cx
    call    pit_delay
    uart_out kUartLcr, $kLcr8N1
    cli
    movb    $3, start_chars
1:  uart_out kUartThr, $0
    movw    $kThrePollLimit, %cx
    uart    kUartLsr
2:  inb     %dx, %al
    testb   $kLsrThre, %al
    jnz     4f
    loop    2b
    /* THRE never came: break goes back on and the link counts as lost,
       as after a failed probe, until the next power-up probes again. No
       bit is clocked. */
    uart_out kUartLcr, $kLcr8N1Break
    sti
    movb    $kLineNotReady, LineMode
    cret
4:  decb    start_chars
    jnz     1b
    uart_out kUartLcr, $kLcr8N1Break
    sti
    movw    $2, %cx
    call    pit_delay
    movb    $kLineRunning, LineMode

3:  /* Clock high for exactly one wait, and CTS sampled at its end, with
       nothing allowed in between. */
    cli
    movb    %ah, %al
    orb     $kMcrRts, %al
    uart    kUartMcr
    outb    %al, %dx
    call    bit_wait
    call    read_cts
    movb    %al, LastReadBit
    andb    %ah, %al
    uart    kUartMcr
    outb    %al, %dx
    sti
    call    bit_wait
    cmpb    LastReadBit, %ah
    je      9f
    /* A read-back that differs from the bit: four waits more. */
    call    bit_wait
    call    bit_wait
    call    bit_wait
    call    bit_wait
9:  cret
cend ClockBit

cfunc ReadCtsLine
    movb    LineMode, %al
    cmpb    $kLineNotReady, %al
    je      1f                      /* AL = 0 */
    call    read_cts
1:  cret
cend ReadCtsLine

/* SetDtrLine(level), SetRtsLine(level): level 0 or 1 in AL. */
cfunc SetDtrLine
    movb    $~kMcrDtr, %ah
    jmp     set_line
cend SetDtrLine

cfunc SetRtsLine
    addb    %al, %al                /* RTS is bit 1 */
    movb    $~kMcrRts, %ah
    /* fall through: set_line follows in the same section */
set_line:
    cmpb    $kLineNotReady, LineMode
    je      1f
    andb    ModemControlShadow, %ah
    orb     %ah, %al
    movb    %al, ModemControlShadow
    uart    kUartMcr
    outb    %al, %dx
    call    bit_wait
1:  cret
cend SetRtsLine

    .bss
saved_ier:      .byte 0             /* IER, LCR and MCR as the probe found them */
saved_lcr:      .byte 0
saved_mcr:      .byte 0
start_chars:    .byte 0             /* characters of the start sequence still to go */
    .balign 2
pit_units:      .word 0             /* units of the running PitDelay still to go */
