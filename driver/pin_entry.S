/*
 * Far entry points SETPIN(pin, value) and GETPIN(pin).
 *
 * The client pushes the word arguments in order and makes a far call; we
 * remove the arguments, return the result in AX, and give back DS, ES,
 * SS, the full ESP, and (through the C++ calling convention, which keeps
 * them) EBP and ESI. The interrupt flag is left to the port layer.
 *
 * We run on the client's stack with at most 30 bytes of it. So the return
 * address and the arguments are popped into globals and registers at
 * once, and the C++ code reuses their bytes; the caller's DS, ES and ESP
 * are kept in globals, never pushed. Calls never overlap, so one set of
 * globals serves both procedures. Until DS is ours our data is reached
 * through CS: code, data and stack share one segment in this program.
 */
#include "rt/entry.inc"
    .code16

/*
 * Runs the C++ body with pin in AX (and value in DX) on the client's stack,
 * SP zero-extended into ESP, DS = ES = ours, then gives the client its
 * segment registers and ESP back and returns past its arguments.
 */
.macro run_body body
    movzwl  %ax, %eax
    movzwl  %dx, %edx
    movw    %es, %cs:pin_caller_es
    movl    %esp, %cs:pin_caller_esp    /* SP as it was before the arguments */
    enter_own_segment %cx
    calll   \body                       /* result, if any, in AX */
    movl    pin_caller_esp, %esp
    movw    pin_caller_es, %es
    movw    pin_caller_ds, %ds          /* read through our DS, then loaded */
    ljmpw   *%cs:pin_return
.endm

    .section .text.pin_entry, "ax"

    .globl  SETPIN
SETPIN:
    movw    %ds, %cs:pin_caller_ds
    popw    %cs:pin_return              /* IP */
    popw    %cs:pin_return+2            /* CS */
    popw    %dx                         /* value */
    popw    %ax                         /* pin */
    run_body PinSet

    .globl  GETPIN
GETPIN:
    movw    %ds, %cs:pin_caller_ds
    popw    %cs:pin_return
    popw    %cs:pin_return+2
    popw    %ax                         /* pin */
    run_body PinGet

    .bss
    .balign 4
pin_caller_esp:     .long 0
pin_return:         .word 0, 0          /* the client's IP and CS */
pin_caller_ds:      .word 0
pin_caller_es:      .word 0
