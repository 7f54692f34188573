/*
 * Start-up of a one-segment DOS program, the record of the interrupt
 * vectors that it may change, and the handlers that the runtime installs
 * for the program's lifetime (rt/rt.h says what each routine does).
 *
 * DOS enters with CS:IP and SS:SP from the MZ header (CS = SS = our load
 * segment) and DS = ES = the PSP segment. The start-up clears the
 * uninitialised data, records every vector of kStartupVectorNumbers, takes
 * over 00h, 23h, 24h and 3Fh, runs main and ends through rt_halt with its
 * result as exit code.
 *
 * The record: startup_vectors holds each vector as (offset, segment), in
 * the order of kStartupVectorNumbers; vector_place finds a vector's entry
 * by its number. The C++ routines here keep rt/cabi.inc's convention.
 */
#include "rt/cabi.inc"
#include "rt/dos.h"
#include "rt/rt.h"
#include "rt/entry.inc"
    .code16

    .section .text.start, "ax"
    .globl  _start
_start:
    movw    %ds, %bx                    /* PSP segment */
    enter_own_segment
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorw    %ax, %ax
    rep stosb                           /* globals start at zero */
    movw    %bx, rt_psp_segment
    movw    $kStartupVectorNumbers, %si
1:  lodsb                               /* record each vector */
    call    vector_place
    movb    $dosfn.kGetVector, %ah
    pushw   %es
    int     $0x21                       /* ES:BX = the vector */
    movw    %bx, (%di)
    movw    %es, 2(%di)
    popw    %es
    cmpw    $kStartupVectorNumbers + kStartupVectorCount, %si
    jb      1b
2:  lodsw                               /* then take over ours: SI has */
    xchgw   %ax, %dx                    /* reached the take-over table */
    lodsb
    movb    $dosfn.kSetVector, %ah
    int     $0x21
    cmpw    $takeover_end, %si
    jb      2b
    calll   main
    jmp     rt_halt                     /* AL = main's result */

/*
 * The vectors recorded, in this order, and right after them the ones the
 * runtime takes over: the handler, then the vector number.
 */
    .section .rodata.rt_vectors, "a", @progbits
    .globl  kStartupVectorNumbers
kStartupVectorNumbers:
    .byte   0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37
    .byte   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75
    .size   kStartupVectorNumbers, . - kStartupVectorNumbers
    .if     . - kStartupVectorNumbers - kStartupVectorCount
    .error  "kStartupVectorNumbers must hold kStartupVectorCount numbers"
    .endif
    .word   rt_int00_handler
    .byte   0x00
    .word   rt_int23_handler
    .byte   0x23
    .word   rt_int24_handler
    .byte   0x24
    .word   rt_int3f_handler
    .byte   0x3F
takeover_end:

    .section .bss.rt_vectors, "aw", @nobits
    .balign 2
startup_vectors:
    .skip   4 * kStartupVectorCount
    .globl  rt_psp_segment
rt_psp_segment:
    .skip   2

/* Helpers of the record, and rt_restore_vectors, which every end uses. */
    .section .text.rt_vectors, "ax", @progbits

/*
 * AL = a vector number: DI = its entry in startup_vectors (the last entry
 * for a number that is not recorded). ES = DS; CX is lost.
 */
vector_place:
    movw    $kStartupVectorNumbers, %di
    movw    $kStartupVectorCount, %cx
    repne scasb                         /* DI is one past the number */
    subw    $kStartupVectorNumbers + 1, %di
    shlw    $2, %di
    addw    $startup_vectors, %di
    ret

/* AL = a vector number: sets it back to its recorded value. CX, DX, DI lost. */
restore_vector:
    call    vector_place
    movb    $dosfn.kSetVector, %ah
    pushw   %ds
    ldsw    (%di), %dx
    int     $0x21
    popw    %ds
    ret

/* void rt_restore_vectors() */
    .globl  rt_restore_vectors
    .type   rt_restore_vectors, @function
rt_restore_vectors:
    pushw   %si
    pushw   %di
    movw    $kStartupVectorNumbers, %si
1:  lodsb
    call    restore_vector
    cmpw    $kStartupVectorNumbers + kStartupVectorCount, %si
    jb      1b
    popw    %di
    popw    %si
    cret
cend rt_restore_vectors

/*
 * void tsr_prepare(void (*ignore_ctrl_c)()): 00h, 1Bh and 3Fh back to
 * their start-up values, then interrupt 23h to the handler given.
 */
cfunc tsr_prepare
    pushw   %di
    pushw   %ax
    movb    $0x00, %al
    call    restore_vector
    movb    $0x1B, %al
    call    restore_vector
    movb    $0x3F, %al
    call    restore_vector
    popw    %dx                         /* DS:DX = the handler */
    movw    $dosfn.kSetVector << 8 | 0x23, %ax
    int     $0x21
    popw    %di
    cret
cend tsr_prepare

/* FarPtr rt_startup_vector(uint8_t n): the result's address in EAX, n in DL. */
cfunc rt_startup_vector
    pushw   %si
    pushw   %di
    pushl   %eax
    movb    %dl, %al
    call    vector_place
    movw    %di, %si
    popl    %eax
    movw    %ax, %di
    movsw
    movsw
    popw    %di
    popw    %si
    cret
cend rt_startup_vector

/*
 * Handlers that run in whatever context the event happens: each one sets
 * our segments up before it ends the program.
 */
    .section .text.rt_handlers, "ax", @progbits

    .globl  rt_int00_handler            /* divide error: run-time error 200 */
rt_int00_handler:
    movw    $200, %ax
    jmp     1f

    .globl  rt_int3f_handler            /* no overlay manager: run-time error 208 */
rt_int3f_handler:
    movw    $208, %ax
1:  popw    %dx                         /* IP of the faulting instruction */
    enter_own_segment %bx
    jmp     rt_run_error                /* never returns */

    .globl  rt_int23_handler            /* Ctrl-C reported by DOS: exit code 255 */
rt_int23_handler:
    enter_own_segment
    movb    $255, %al
    jmp     rt_halt                     /* never returns */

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

/*
 * void rt_hold_ctrl_c(), void rt_release_ctrl_c(): interrupt 23h goes to
 * rt_int23_hold and back. A Ctrl-C that DOS notices in the set-vector
 * call of the release is still noted by the held handler.
 */
cfunc rt_hold_ctrl_c
    movb    $0, rt_ctrl_c_held
    movw    $rt_int23_hold, %dx
    movw    $dosfn.kSetVector << 8 | 0x23, %ax
    int     $0x21
    cret
cend rt_hold_ctrl_c

    .globl  rt_release_ctrl_c
    .type   rt_release_ctrl_c, @function
rt_release_ctrl_c:
    movw    $rt_int23_handler, %dx
    movw    $dosfn.kSetVector << 8 | 0x23, %ax
    int     $0x21
    cmpb    $0, rt_ctrl_c_held
    jne     rt_int23_handler            /* ends as that Ctrl-C would have */
    cret
cend rt_release_ctrl_c

    /*
     * Ctrl-C reported by DOS while it is held: noted for the release, and
     * DOS told to go on with its call (IRET, every register as it came).
     */
rt_int23_hold:
    movb    $1, %cs:rt_ctrl_c_held
    iret

    .section .bss.rt_ctrl_c_held, "aw", @nobits
rt_ctrl_c_held:
    .skip   1
