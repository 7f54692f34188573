/*
 * The text console of rt/console.h over the video BIOS (int 10h) and the
 * keyboard BIOS (int 16h), and its Ctrl-Break hook (int 1Bh). rt/console.h
 * says what each routine does; this file says how.
 *
 * Every public routine keeps the convention of rt/cabi.inc. Inside, the
 * near helpers share one register contract:
 *
 *   BH      the active display page (use_page sets it)
 *   DX      a cursor position: DH the row, DL the column, both from 0
 *   SI      the text being written
 *   FS      the BIOS data area, loaded by each routine that reads it
 *
 * and keep every register they do not name. The BIOS data area's screen
 * size is trusted only within sane bounds: columns 40..132 (else 80),
 * rows 25..60 (else 25, for BIOSes that keep no row count).
 */
#include "rt/cabi.inc"
#include "rt/dos.h"
#include "rt/pc.h"
    .code16

    .section .bss.console, "aw", @nobits
    .globl  console_attribute
    .type   console_attribute, @object
console_attribute:
    .skip   1
    .size   console_attribute, 1
break_flag:                             /* raised by the int 1Bh hook */
    .skip   1
pending_scan:                           /* an extended key's second byte */
    .skip   1

    .section .rodata.console, "a", @progbits
caret_c:
    .asciz  "^C"

/*
 * The keyboard-break hook (int 1Bh). The BIOS calls it from its keyboard
 * interrupt, in whatever program and on whatever stack: it only raises the
 * flag that the next key read or output looks at.
 */
    .section .text.console_break_hook, "ax", @progbits
console_break_hook:
    movb    $1, %cs:break_flag          /* CS = DS in our programs */
    iret

/* Helpers shared by every console routine below. */
    .section .text.console_helpers, "ax", @progbits

/*
 * One video BIOS call with AX, BX, CX and DX as set. AX, CX and DX come
 * back as the BIOS left them; BX, SI, DI and BP are saved here, since
 * some BIOSes lose BP (and SI or DI) in the scroll and write functions.
 */
video:
    pushw   %bx
    pushw   %si
    pushw   %di
    pushw   %bp
    int     $0x10
    popw    %bp
    popw    %di
    popw    %si
    popw    %bx
    ret

/* DX = the cursor of page BH. CX is lost. */
cursor:
    movb    $0x03, %ah
    jmp     video

/* The cursor of page BH to DX. */
set_cursor:
    movb    $0x02, %ah
    jmp     video

/* EAX = the text columns. */
columns:
    pushw   $bda.kSegment
    popw    %fs
    movzwl  %fs:bda.kColumns, %eax
    cmpw    $132, %ax
    ja      1f
    cmpw    $40, %ax
    jae     2f
1:  movw    $80, %ax
2:  ret

/* EAX = the text rows: EGA and later BIOSes keep rows - 1, older ones 0. */
rows:
    pushw   $bda.kSegment
    popw    %fs
    movzbl  %fs:bda.kRowsMinus1, %eax
    subb    $24, %al
    cmpb    $60 - 24, %al               /* rows - 1 within 24..59 */
    jb      1f
    movb    $0, %al
1:  addb    $25, %al
    ret

/* BH = the active display page. */
use_page:
    pushw   $bda.kSegment
    popw    %fs
    movb    %fs:bda.kActivePage, %bh
    ret

/*
 * The cursor of page BH to column 0 of the next row; on the bottom row
 * the screen scrolls up one row instead, the new row blank in the console
 * attribute. AX, CX and DX are lost.
 */
line_break:
    call    cursor
    call    rows
    decw    %ax                         /* AL = the bottom row */
    cmpb    %al, %dh
    jb      1f
    pushw   %dx
    pushw   %bx
    movb    %al, %dh
    call    columns
    decw    %ax
    movb    %al, %dl                    /* DX = the bottom right corner */
    movb    console_attribute, %bh
    xorw    %cx, %cx                    /* CX = the top left corner */
    movw    $0x0601, %ax
    call    video
    popw    %bx
    popw    %dx
    decb    %dh                         /* the row stays */
1:  incb    %dh
    movb    $0, %dl
    jmp     set_cursor

/*
 * Writes the text at SI on page BH, cell by cell: a character in the last
 * column moves the cursor to the start of the next line. AX, BL, CX, DX
 * and SI are lost.
 */
write_text:
    lodsb
    testb   %al, %al
    jz      9f
    movb    $0x09, %ah                  /* the character at the cursor */
    movb    console_attribute, %bl
    movw    $1, %cx
    call    video
    call    cursor
    call    columns
    decw    %ax                         /* AL = the last column */
    cmpb    %al, %dl
    jb      1f
    call    line_break
    jmp     write_text
1:  incb    %dl
    call    set_cursor
    jmp     write_text
9:  ret

/*
 * Acts on a Ctrl-Break that the hook noted: "^C", a line break, and the
 * end of the program with exit code 255 through the exit chain. Returns
 * with every register kept when there is none.
 */
check_break:
    cmpb    $0, break_flag
    jne     1f
    ret
1:  movb    $0, break_flag
    movb    $0, pending_scan
    call    use_page
    movw    $caret_c, %si
    call    write_text
    call    line_break
    movb    $255, %al
    jmp     rt_halt                     /* never returns */

/* check_break, then BH = the active page: the start of every output. */
begin_output:
    call    check_break
    jmp     use_page

/* void console_start() */
cfunc console_start
    pushw   %bx
    movb    $0x0F, %ah
    call    video
    andb    $0x7F, %al                  /* AL = the mode */
    cmpb    $3, %al
    jbe     1f
    cmpb    $7, %al
    je      1f
    movw    $0x0003, %ax                /* graphics: 80 x 25 colour text */
    call    video
1:  call    use_page
    movb    $0x08, %ah
    call    video                       /* AH = the attribute at the cursor */
    andb    $0x7F, %ah                  /* without the blink bit */
    movb    %ah, console_attribute
    movw    $dosfn.kSetVector << 8 | 0x1B, %ax  /* DS:DX = the int 1Bh hook */
    movw    $console_break_hook, %dx
    int     $0x21
    popw    %bx
    cret
cend console_start

/* void console_write(const char *s), console_write_line(s), console_line_break() */
cfunc console_write
    pushw   %bx
    pushw   %si
    xchgw   %ax, %si
    call    begin_output
    call    write_text
    jmp     9f
    .globl  console_write_line
    .type   console_write_line, @function
console_write_line:
    pushw   %bx
    pushw   %si
    xchgw   %ax, %si
    call    begin_output
    call    write_text
    jmp     1f
    .globl  console_line_break
    .type   console_line_break, @function
console_line_break:
    pushw   %bx
    pushw   %si
1:  call    begin_output
    call    line_break
9:  popw    %si
    popw    %bx
    cret
cend console_write
    .size   console_write_line, . - console_write_line
    .size   console_line_break, . - console_line_break

/*
 * void console_goto(unsigned col, unsigned row): both compared whole, so
 * that 0 (which becomes the largest number) and 65537 are ignored too.
 */
cfunc console_goto
    pushw   %bx
    decl    %eax
    decl    %edx
    xchgl   %eax, %ecx                  /* ECX = col - 1 */
    call    columns
    cmpl    %eax, %ecx
    jae     9f
    call    rows
    cmpl    %eax, %edx                  /* EDX = row - 1 */
    jae     9f
    movb    %dl, %dh
    movb    %cl, %dl
    call    use_page
    call    set_cursor
9:  popw    %bx
    cret
cend console_goto

/* unsigned console_row() */
cfunc console_row
    pushw   %bx
    call    use_page
    call    cursor
    movzbl  %dh, %eax
    incw    %ax
    popw    %bx
    cret
cend console_row

/* uint8_t console_read_key() */
cfunc console_read_key
    call    check_break
    xorw    %ax, %ax
    xchgb   %al, pending_scan
    testb   %al, %al
    jnz     1f
    int     $0x16                       /* AH = 0: wait for a key */
    call    check_break                 /* on Ctrl-Break the BIOS also
                                           queues a zero key: the flag
                                           decides */
    testb   %al, %al
    jnz     1f
    movb    %ah, pending_scan
1:  cret
cend console_read_key

/* unsigned console_rows(), console_columns() */
cfunc console_rows
    call    rows
    cret
cend console_rows

cfunc console_columns
    call    columns
    cret
cend console_columns
