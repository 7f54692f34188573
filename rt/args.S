/*
 * The command tail of rt/rt.h: rt_arg_count and rt_arg. rt/rt.h says what
 * they do; this file says how.
 *
 * The tail lies in our PSP at 80h: a length byte, then the text (at most
 * 127 bytes are looked at, whatever the length byte claims). An argument
 * is a maximal run of bytes above 20h, compared unsigned, so bytes from
 * 80h up belong to arguments. Both routines keep rt/cabi.inc's
 * convention; the index and the size are taken as 16-bit values.
 */
#include "rt/cabi.inc"
#include "rt/pc.h"
    .code16

    .set    TAIL_MAX, 127

    .section .text.rt_find_arg, "ax", @progbits

/*
 * find_arg: DS = the PSP, BX = an argument's index. Walks the arguments
 * up to that one and returns SI = its first byte, CX = its length (0 when
 * there are fewer arguments; BX then says how many were passed: it went
 * down by one for each). AX and DX are lost.
 */
find_arg:
    movw    $psp.kCommandTail + 1, %si
    movzbw  psp.kCommandTail, %dx
    cmpb    $TAIL_MAX, %dl
    jbe     1f
    movb    $TAIL_MAX, %dl
1:  addw    %si, %dx                    /* DX = the end of the text */
.Lnext_arg:
    cmpw    %dx, %si                    /* blanks before the argument */
    jae     2f
    cmpb    $' ', (%si)
    ja      2f
    incw    %si
    jmp     .Lnext_arg
2:  movw    %si, %ax                    /* the argument starts here */
3:  cmpw    %dx, %si                    /* and runs to the next blank */
    jae     4f
    cmpb    $' ', (%si)
    jbe     4f
    incw    %si
    jmp     3b
4:  movw    %si, %cx
    subw    %ax, %cx
    jcxz    5f                          /* no such argument */
    subw    $1, %bx                     /* CF: this was the one asked for */
    jnc     .Lnext_arg
5:  xchgw   %ax, %si
    ret

/* unsigned rt_arg_count() */
cfunc rt_arg_count
    pushw   %bx
    pushw   %si
    pushw   %ds
    movw    $-1, %bx                    /* an index no tail reaches */
    movw    rt_psp_segment, %ds
    call    find_arg
    notw    %bx                         /* -1 - BX arguments were passed */
    movzwl  %bx, %eax
    popw    %ds
    popw    %si
    popw    %bx
    cret
cend rt_arg_count

/* unsigned rt_arg(unsigned i, char *buf, unsigned size) */
cfunc rt_arg
    pushw   %bx
    pushw   %si
    pushw   %di
    pushw   %ds
    xchgw   %ax, %bx                    /* BX = i */
    movw    %dx, %di                    /* ES:DI = buf */
    pushw   %cx                         /* size */
    movw    rt_psp_segment, %ds
    call    find_arg
    popw    %dx
    movzwl  %cx, %eax                   /* the full length */
    testw   %dx, %dx
    jz      2f                          /* no room even for the NUL */
    decw    %dx
    cmpw    %dx, %cx
    jbe     1f
    movw    %dx, %cx                    /* cut at size - 1 bytes */
1:  rep movsb
    movb    $0, %es:(%di)
2:  popw    %ds
    popw    %di
    popw    %si
    popw    %bx
    cret
cend rt_arg
