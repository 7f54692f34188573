/*
 * KEPCAP's resident interrupt entries: 05h (PrtSc), 08h (timer tick), 15h
 * (the keyboard intercept), 28h (DOS idle), 2Fh (multiplex), and the
 * 23h/24h handlers of a write.
 *
 * Each entry that has work to do takes ResidentBusy (interrupts are off at
 * every interrupt entry, so test and set cannot be split), switches to the
 * resident stack, saves every register of the interrupted program there,
 * full 32 bits and all segment registers, and runs its C++ body with
 * DS = ES = SS = CS, ESP zero-extended (the stack top lies below 64 KiB)
 * and DF clear. On the way out it restores them all and the interrupted
 * stack, and IRET brings back its flags. The body may enable interrupts:
 * an entry that finds ResidentBusy taken touches neither the resident
 * stack nor any C++; it only chains, or for a PrtSc asks the next tick
 * for the short beep.
 *
 * The timer and idle entries chain first (the timer's end-of-interrupt is
 * then sent before any file work), and only look further when something
 * waits: a screen or a beep.
 */
#include "capture/abi.h"
#include "rt/entry.inc"
#include "rt/pc.h"
    .code16
    .text

/* The screen buffer's size, for kepcap.ld, which places the buffer. */
    .globl  __screen_bytes
    .set    __screen_bytes, video.kScreenBytes

/*
 * Takes ResidentBusy, runs \body on the resident stack with every register
 * of the caller kept, and gives ResidentBusy back.
 */
.macro on_own_stack body
    movb    $1, %cs:ResidentBusy
    movl    %esp, %cs:CallerStack
    movw    %ss, %cs:CallerStack+4
    lssl    %cs:OwnStack, %esp          /* SS and ESP in one instruction */
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    enter_own_segment
    calll   \body
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:CallerStack, %esp
    movb    $0, %cs:ResidentBusy
.endm

/*
 * The timer and idle entries: chain to the handler before us first, then
 * run \body when no entry is on the resident stack and one of the flag
 * bytes says that something waits (is not 0).
 */
.macro chain_then_run old, body, flag, flags:vararg
    pushfw
    lcallw  *%cs:\old
    cmpb    $0, %cs:ResidentBusy
    jne     9f
.ifnb \flags
    .irp other, \flags
    cmpb    $0, %cs:\other
    jne     1f
    .endr
.endif
    cmpb    $0, %cs:\flag
    je      9f
1:  on_own_stack \body
9:  iret
.endm

    .globl  Int05Entry
Int05Entry:
    cmpb    $0, %cs:ResidentBusy
    jne     1f
    on_own_stack PrintScreen
    iret
1:  cmpb    $KEPCAP_BEEP_NONE, %cs:BeepWanted   /* a screen is being written */
    jne     2f
    movb    $KEPCAP_BEEP_DROPPED, %cs:BeepWanted
2:  iret

/*
 * Interrupt 15h, function 4Fh: the keyboard interrupt of an AT-class BIOS
 * shows us each scan code before it acts on it. The PrtSc key (E0h 37h) is
 * taken here and raised as interrupt 05h, so that it captures also where
 * the BIOS itself never raises interrupt 05h (DOSBox 0.74); the
 * BIOS never sees it (carry clear), so it cannot raise interrupt 05h a
 * second time. This runs inside the keyboard interrupt, perhaps before its
 * end-of-interrupt, so the screen is only taken here: FromKeyboard makes
 * the write wait for the next timer tick.
 */
    .globl  Int15Entry
Int15Entry:
    cmpb    $0x4F, %ah
    jne     9f
    cmpb    $0x37, %al
    jne     8f
    cmpb    $0xE0, %cs:LastScanCode
    jne     8f
    movb    %al, %cs:LastScanCode
    movb    $1, %cs:FromKeyboard
    int     $0x05
    movb    $0, %cs:FromKeyboard
    pushw   %bp
    movw    %sp, %bp
    andb    $0xFE, 6(%bp)           /* carry clear: the BIOS drops the code */
    popw    %bp
    iret
8:  movb    %al, %cs:LastScanCode
9:  ljmpw   *%cs:OldInt15

#if KEPCAP_BEEP_NONE != 0
#error "BeepWanted is a flag byte of chain_then_run: KEPCAP_BEEP_NONE must be 0"
#endif
    .globl  Int08Entry
Int08Entry:
    chain_then_run OldInt08, TimerTick, BeepWanted, CapturePending, BeepTicks

    .globl  Int28Entry
Int28Entry:
    chain_then_run OldInt28, DosIdle, CapturePending

    .globl  Int2FEntry
Int2FEntry:
    cmpb    $KEPCAP_MULTIPLEX_ID, %ah
    je      1f
    ljmpw   *%cs:OldInt2F
1:  cmpb    $KEPCAP_QUERY_INSTALLED, %al
    jne     2f
    movb    $KEPCAP_INSTALLED, %al
    movw    $KEPCAP_SIGNATURE, %bx
    pushw   %cs
    popw    %es
    movw    $CapturePath, %di
    iret
2:  cmpb    $KEPCAP_QUERY_REMOVE, %al
    jne     9f
    movw    $KEPCAP_REMOVE_BUSY, %ax
    cmpb    $0, %cs:ResidentBusy
    jne     9f
    on_own_stack RemoveRequest
    movw    %cs:RemoveResult, %ax
    movw    %cs:ResidentPsp, %bx
9:  iret

/* Interrupt 23h during a write: DOS goes on with the call. */
    .globl  IgnoreBreak
IgnoreBreak:
    iret

/* Interrupt 24h during a write: fail the call (DOS answers error 83). */
    .globl  FailCritical
FailCritical:
    movb    $3, %al
    iret

    .data
    .balign 4
    .globl  OwnStack
OwnStack:       .long   __resident_stack_top    /* ESP, then SS (GoResident) */
OwnStackSegment: .word  0
    .globl  OwnStackSegment

    .bss
    .balign 4
CallerStack:    .long   0                       /* ESP, then SS */
                .word   0
    .globl  FromKeyboard
FromKeyboard:   .byte   0                       /* interrupt 05h raised by Int15Entry */
LastScanCode:   .byte   0
