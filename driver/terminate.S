/*
 * Entry points that DOS enters in the transient copy's name.
 */
#include "rt/entry.inc"
    .code16
    .text

/*
 * TerminateStub: DOS continues here once it has ended the resident copy
 * after a granted removal. The registers and the stack are whatever DOS
 * left, so take our own segment and a fresh stack of our own (nothing of
 * the transient copy is still running on it), then end with exit code 0.
 */
    .globl  TerminateStub
TerminateStub:
    movw    %cs, %ax
    movw    %ax, %ss                /* no interrupt between these two */
    movl    $__stack_top, %esp
    enter_own_segment
    xorl    %eax, %eax              /* exit code 0 */
    calll   ExitProgram             /* never returns */

/*
 * IgnoreCtrlC: from the moment interrupt 52h points into this program
 * until DOS has made it resident, a Ctrl-C must not end the program: DOS
 * would free the memory the vector leads to. An IRET tells DOS to carry
 * on with the call it was making. DOS puts the caller's interrupt 23h back
 * itself when the program stays resident.
 */
    .globl  IgnoreCtrlC
IgnoreCtrlC:
    iret
