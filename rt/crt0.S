/*
 * Start-up of a one-segment DOS program, and the interrupt handlers the
 * runtime installs for the program's lifetime.
 *
 * DOS enters with CS:IP and SS:SP from the MZ header (CS = SS = our load
 * segment) and DS = ES = the PSP segment.
 */
#include "rt/entry.inc"
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw    %ds, %bx                /* PSP segment */
    enter_own_segment
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorw    %ax, %ax
    rep stosb                       /* globals start at zero */
    movw    %bx, rt_psp_segment
    calll   rt_start                /* never returns */

/*
 * Handlers that run in whatever context the event happens. Each one reaches
 * our data through CS (CS = DS in this program) and, where it calls C++,
 * sets DS and ES first.
 */
    .text
    .globl  rt_int00_handler        /* divide error: run-time error 200 */
rt_int00_handler:
    popw    %dx                     /* IP of the faulting instruction */
    addw    $4, %sp                 /* CS, FLAGS */
    movw    $200, %ax
    jmp     1f

    .globl  rt_int3f_handler        /* no overlay manager: run-time error 208 */
rt_int3f_handler:
    popw    %dx
    addw    $4, %sp
    movw    $208, %ax
1:  enter_own_segment %bx
    movzwl  %ax, %eax
    movzwl  %dx, %edx
    calll   rt_run_error            /* never returns */

    .globl  rt_int23_handler        /* Ctrl-C reported by DOS */
rt_int23_handler:
    enter_own_segment
    movl    $255, %eax
    calll   rt_ctrl_c               /* never returns */

    /*
     * Ctrl-C reported by DOS while rt_hold_ctrl_c() holds it: noted for
     * rt_release_ctrl_c(), and DOS told to go on with its call (IRET, every
     * register as it came).
     */
    .globl  rt_int23_hold
rt_int23_hold:
    movb    $1, %cs:rt_ctrl_c_held
    iret

    /*
     * Critical error: fail the DOS call at once, without asking the user,
     * and remember the device's error code (low byte of DI) so that the
     * failed call reports 150 + code.
     */
    .globl  rt_int24_handler
rt_int24_handler:
    movw    %di, %cs:rt_critical_code
    orb     $0x80, %cs:rt_critical_code+1   /* mark it pending */
    movb    $3, %al
    iret
