/*
 * The checked message lines of rt/out.h: out_setup and the three forms of
 * out_line (here out_text, out_line and out_line_char). rt/out.h says
 * what they do; this file says how.
 *
 * A line is built in `line` (158 bytes of text at most, then CR LF) and
 * handed to DOS in one write. A failure ends the program through rt_halt
 * after the line "Output error <number>": the number is the failed call's
 * error through rt_dos_error (a critical error becomes 150 + the device's
 * code), cut to a byte as the exit code is, or kOutShortWrite when DOS
 * took fewer bytes than it was given. That report is written unchecked: it
 * most likely fails the same way, and the exit code carries the number.
 */
#include "rt/cabi.inc"
#include "rt/dos.h"
#include "rt/out.h"
    .code16

    .set    STDOUT, 1
    .set    LINE_TEXT, 158              /* room for the text before CR LF */

    .section .bss.out_line, "aw", @nobits
line:
    .skip   LINE_TEXT + 2

    .section .text.out_line, "ax", @progbits

/* void out_setup() */
    .globl  out_setup
    .type   out_setup, @function
out_setup:
    pushw   %bx
    movw    $dosfn.kIoctl << 8 | dos_ioctl.kDeviceInfo, %ax
    movw    $STDOUT, %bx                /* fails only for a handle not open */
    int     $0x21
    popw    %bx
    jc      dos_failed
    cret
cend out_setup

/* void out_line(const char *text) */
    .globl  out_text
    .type   out_text, @function
out_text:
    movw    $empty, %dx                 /* on as out_line(text, "") */

/* void out_line(const char *head, const char *tail) */
    .globl  out_line
    .type   out_line, @function
out_line:
    movw    %dx, %cx
    xorw    %dx, %dx                    /* no character: on as out_line_char */

/* void out_line(const char *head, char c, const char *tail) */
    .globl  out_line_char
    .type   out_line_char, @function
out_line_char:
    pushw   %bx
    pushw   %si
    pushw   %di
    movw    $line, %di
    xchgw   %ax, %si
    call    append                      /* head */
    movb    %dl, %al
    testb   %al, %al
    jz      1f
    call    put_char                    /* c */
1:  movw    %cx, %si
    call    append                      /* tail */
    call    write_line
    jc      dos_failed
    addw    $line, %ax                  /* all of it taken: AX = DI - line */
    cmpw    %di, %ax
    movb    $kOutShortWrite, %al
    jne     output_failed
    popw    %di
    popw    %si
    popw    %bx
    cret
cend out_line_char
cend out_line
cend out_text

dos_failed:
    calll   rt_dos_error                /* AX = the error number */

/* AL = the failure number: writes the report, then ends with it. */
output_failed:
    movb    $0, %ah
    pushw   %ax
    movw    $line, %di
    movw    $report_text, %si
    call    append
    popw    %ax
    pushw   %ax
    call    rt_put_decimal
    call    write_line
    popw    %ax
    jmp     rt_halt

/* SI = a NUL-terminated text: appended at DI as far as the line has room. */
append:
    lodsb
    testb   %al, %al
    jz      1f
    call    put_char
    jmp     append
1:  ret

/* AL appended at DI when the line has room. */
put_char:
    cmpw    $line + LINE_TEXT, %di
    jae     1f
    stosb
1:  ret

/*
 * Ends the line at DI with CR LF and writes it: CF and AX as DOS returns
 * them, DI past the CR LF. BX, CX and DX are lost.
 */
write_line:
    movw    $0x0A0D, %ax
    stosw
    movw    $line, %dx
    movw    %di, %cx
    subw    %dx, %cx
    movw    $STDOUT, %bx
    movb    $dosfn.kWrite, %ah
    int     $0x21
    ret

    .section .rodata.out_line, "a", @progbits
report_text:
    .ascii  "Output error "
empty:
    .byte   0
