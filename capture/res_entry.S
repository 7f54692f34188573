/*
 * KEPCAP's resident interrupt entries: 05h (PrtSc), 08h (timer tick), 28h
 * (DOS idle), 2Fh (multiplex), and the 23h/24h handlers of a write.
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
    .code16
    .text

/* Runs \body on the resident stack with every register of the caller kept. */
.macro on_own_stack body
    movl    %esp, %cs:CallerStack
    movw    %ss, %cs:CallerStack+4
    lssl    %cs:OwnStack, %esp          /* SS and ESP in one instruction */
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cld
    calll   \body
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:CallerStack, %esp
.endm

    .globl  Int05Entry
Int05Entry:
    cmpb    $0, %cs:ResidentBusy
    jne     1f
    movb    $1, %cs:ResidentBusy
    on_own_stack PrintScreen
    movb    $0, %cs:ResidentBusy
    iret
1:  cmpb    $KEPCAP_BEEP_NONE, %cs:BeepWanted   /* a screen is being written */
    jne     2f
    movb    $KEPCAP_BEEP_DROPPED, %cs:BeepWanted
2:  iret

    .globl  Int08Entry
Int08Entry:
    pushfw
    lcallw  *%cs:OldInt08
    cmpb    $0, %cs:ResidentBusy
    jne     9f
    cmpb    $0, %cs:CapturePending
    jne     1f
    cmpb    $0, %cs:BeepTicks
    jne     1f
    cmpb    $KEPCAP_BEEP_NONE, %cs:BeepWanted
    je      9f
1:  movb    $1, %cs:ResidentBusy
    on_own_stack TimerTick
    movb    $0, %cs:ResidentBusy
9:  iret

    .globl  Int28Entry
Int28Entry:
    pushfw
    lcallw  *%cs:OldInt28
    cmpb    $0, %cs:ResidentBusy
    jne     9f
    cmpb    $0, %cs:CapturePending
    je      9f
    movb    $1, %cs:ResidentBusy
    on_own_stack DosIdle
    movb    $0, %cs:ResidentBusy
9:  iret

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
    movb    $1, %cs:ResidentBusy
    on_own_stack RemoveRequest
    movb    $0, %cs:ResidentBusy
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
