/*
 * The exit chain, the run-time error report and the DOS error numbers of
 * rt/rt.h. rt/rt.h says what each routine does; this file says how.
 *
 * Every end of the program comes through rt_halt or rt_run_error. Neither
 * returns, so the interrupt handlers (rt/crt0.S) and the file layer jump
 * to them, with AX (and DX) as a C++ call sets them. Both run the exit
 * routine at most once: it is taken out of its slot before it runs, so an
 * end inside it does not run it again. Then the start-up vectors go back.
 *
 * The report: "Runtime error <code> at SSSS:OOOO.\r\n", the code in
 * decimal, the address in hex with the segment relative to the load
 * segment (PSP + 10h), so that it matches the link map. It goes to
 * standard output in one write, unchecked: there is nothing left to tell.
 *
 * Shared with rt/out.S, near:
 *   rt_put_decimal   AX in decimal at ES:DI, DI past it; AX, CX, DX lost
 */
#include "rt/cabi.inc"
#include "rt/dos.h"
    .code16

    .section .bss.rt_exit, "aw", @nobits
    .balign 2
exit_routine:
    .skip   2
    .globl  rt_critical_code
rt_critical_code:
    .skip   2
report:
    .skip   36                          /* the longest, code 65535: 35 */

/* void rt_set_exit_routine(ExitRoutine r) */
cfunc rt_set_exit_routine
    movw    %ax, exit_routine
    cret
cend rt_set_exit_routine

    .section .text.rt_halt, "ax", @progbits

/* Runs the exit routine once, then sets the start-up vectors back. */
exit_chain:
    xorl    %eax, %eax
    xchgw   %ax, exit_routine
    testw   %ax, %ax
    jz      1f
    calll   *%eax                       /* a C++ routine */
1:  calll   rt_restore_vectors
    ret

/* void rt_halt(uint8_t code), and rt_ctrl_c, which is the same end */
    .globl  rt_halt
    .type   rt_halt, @function
    .globl  rt_ctrl_c
    .type   rt_ctrl_c, @function
rt_halt:
rt_ctrl_c:
    pushw   %ax
    call    exit_chain
    popw    %ax
terminate:
    movb    $dosfn.kTerminate, %ah
    int     $0x21
cend rt_halt

/* void rt_run_error(uint16_t code, uint16_t addr) */
    .globl  rt_run_error
    .type   rt_run_error, @function
rt_run_error:
    pushw   %ax                         /* the exit code */
    pushw   %dx
    pushw   %ax
    call    exit_chain
    movw    $report, %di
    movw    $report_text, %si
    call    put_text                    /* "Runtime error " */
    popw    %ax
    call    rt_put_decimal
    call    put_text                    /* " at " */
    movw    %cs, %ax
    subw    rt_psp_segment, %ax
    subw    $0x10, %ax
    call    put_hex4
    movb    $':', %al
    stosb
    popw    %ax
    call    put_hex4
    call    put_text                    /* ".\r\n" */
    movw    $report, %dx
    movw    %di, %cx
    subw    %dx, %cx
    movw    $1, %bx                     /* standard output */
    movb    $dosfn.kWrite, %ah
    int     $0x21
    popw    %ax
    jmp     terminate
cend rt_run_error

/* SI = a NUL-terminated text: copied to DI; SI, DI past it. AL lost. */
put_text:
    lodsb
    testb   %al, %al
    jz      1f
    stosb
    jmp     put_text
1:  ret

/* AX in four hex digits at DI, DI past them. AX, CX lost. */
put_hex4:
    movw    $4, %cx
1:  rolw    $4, %ax
    pushw   %ax
    andb    $0x0F, %al
    cmpb    $10, %al                    /* 0-9 -> '0'-'9', 10-15 -> 'A'-'F' */
    sbbb    $0x69, %al
    das
    stosb
    popw    %ax
    loop    1b
    ret

    .globl  rt_put_decimal
rt_put_decimal:
    xorw    %dx, %dx
    movw    $10, %cx
    divw    %cx
    pushw   %dx                         /* the last digit */
    testw   %ax, %ax
    jz      1f
    call    rt_put_decimal              /* the ones before it */
1:  popw    %ax
    addb    $'0', %al
    stosb
    ret

    .section .rodata.rt_halt, "a", @progbits
report_text:
    .asciz  "Runtime error "
    .asciz  " at "
    .asciz  ".\r\n"

/* uint16_t rt_dos_error(uint16_t ax): 83 after our int 24h: 150 + code */
cfunc rt_dos_error
    xorw    %dx, %dx
    xchgw   %dx, rt_critical_code       /* read and cleared at once */
    cmpw    $83, %ax
    jne     1f
    testw   %dx, %dx
    jns     1f                          /* not pending */
    movzbw  %dl, %ax
    addw    $150, %ax
1:  cret
cend rt_dos_error
