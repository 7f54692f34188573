/*
 * The file layer of rt/file.h: DOS handle calls and the pending error
 * status. rt/file.h says what each routine does; this file says how.
 *
 * Every public routine keeps the convention of rt/cabi.inc. Inside, the
 * routines share near helpers with one register contract:
 *
 *   BX      the DosFile (its handle at offset 0, its open flag at 2), or
 *           the handle once the file is known to be open
 *   DX      a name, or the buffer, as DOS takes it in DS:DX
 *   CF      set when the step failed; the failure's error number is then
 *           already the pending status, and the routine only unwinds
 *
 * DOS keeps every register it does not return, and the helpers keep
 * every register they do not name. A failed DOS call
 * takes its error number from rt_dos_error, so that a call failed by our
 * critical-error handler reports 150 + the device's code.
 */
#include "rt/cabi.inc"
#include "rt/dos.h"
#include "rt/file.h"
    .code16

    .section .bss.file_pending_status, "aw", @nobits
    .balign 2
pending_status:
    .skip   2

/* uint16_t file_status() */
cfunc file_status
    xorw    %ax, %ax
    xchgw   %ax, pending_status
    cret
cend file_status

/*
 * void file_guard(): the run-time error names the code address that
 * called us, which is the low word of our return address.
 */
cfunc file_guard
    xorw    %ax, %ax
    xchgw   %ax, pending_status
    testw   %ax, %ax
    jnz     1f
    cret
1:  popl    %edx                        /* the caller's address */
    jmp     rt_run_error                /* never returns */
cend file_guard

/* Helpers shared by every file routine below. */
    .section .text.file_helpers, "ax", @progbits

/* BX = a DosFile. CF set (status 103) when it is not open. */
check_open:
    cmpb    $1, kDosFileOpen(%bx)       /* CF = (open < 1) */
    jnc     .Lhelper_ret
    movw    $kErrFileNotOpen, %ax
/* AX = an error number: it becomes the pending status, CF set. */
fail_with:
    movw    %ax, pending_status
    stc
.Lhelper_ret:
    ret

/*
 * DX = a name. CF set (status 2) when it is longer than kMaxFileName, so that
 * DOS never sees a shortened name. CX is lost.
 */
check_name:
    pushw   %ax
    pushw   %di
    movw    %dx, %di
    movw    $kMaxFileName + 1, %cx
    movb    $0, %al
    repne scasb                         /* ES = DS */
    popw    %di
    popw    %ax
    je      .Lhelper_ret                /* the NUL found: CF clear (0 - 0) */
    movw    $kErrFileNotFound, %ax
    jmp     fail_with

/*
 * int 21h with the registers as set. AX = DOS's result, or on failure
 * (CF) our error number, which is then the pending status too.
 */
checked_int21:
    int     $0x21
    jnc     .Lhelper_ret
    pushw   %cx
    pushw   %dx
    calll   rt_dos_error                /* ECX and EDX are its own */
    popw    %dx
    popw    %cx
    jmp     fail_with

/* void file_open(DosFile *f, const char *name), and file_create. */
cfunc file_open
    movw    $dosfn.kOpen << 8 | dos_open.kReadWrite, %cx
    jmp     open_or_create
    .globl  file_create
    .type   file_create, @function
file_create:
    movw    $dosfn.kCreate << 8, %cx    /* with normal attributes (CX = 0) */
open_or_create:                         /* CX = the call's AX */
    pushw   %bx
    xchgw   %ax, %bx
    cmpb    $0, kDosFileOpen(%bx)
    je      2f
    call    close_file
2:  xchgw   %ax, %cx
    call    check_name
    jc      3f
    xorw    %cx, %cx                    /* the attributes of a new file */
    call    checked_int21
    jc      3f
    movw    %ax, kDosFileHandle(%bx)
    movb    $1, kDosFileOpen(%bx)
3:  popw    %bx
    cret
cend file_open
    .size   file_create, . - file_create

/* void file_open_read(DosFile *f, const char *name): the same, read-only. */
cfunc file_open_read
    movw    $dosfn.kOpen << 8 | dos_open.kReadOnly, %cx
    jmp     open_or_create
cend file_open_read

/* void file_close(DosFile *f) */
cfunc file_close
    pushw   %bx
    xchgw   %ax, %bx
    call    close_file
    popw    %bx
    cret

/*
 * BX = a DosFile. The file counts as closed from here on, even when DOS
 * fails to close the handle (a write-behind failure shows up here).
 */
close_file:
    call    check_open
    jc      9f
    pushw   %bx
    movb    $0, kDosFileOpen(%bx)
    movw    kDosFileHandle(%bx), %bx
    movw    $dosfn.kClose << 8, %ax
    call    checked_int21
    popw    %bx
9:  ret
cend file_close

/*
 * uint16_t file_read(DosFile *f, void *buf, uint16_t n), and file_write:
 * the bytes moved, 0 on failure.
 */
cfunc file_read
    pushw   %bx
    xchgw   %ax, %bx
    movw    $dosfn.kRead << 8, %ax
    jmp     1f
    .globl  file_write
    .type   file_write, @function
file_write:
    pushw   %bx
    xchgw   %ax, %bx
    movw    $dosfn.kWrite << 8, %ax
1:  call    check_open
    jc      2f
    movw    kDosFileHandle(%bx), %bx
    call    checked_int21                    /* CX = n, DX = buf */
    jnc     3f
2:  xorw    %ax, %ax
3:  popw    %bx
    cret
cend file_read
    .size   file_write, . - file_write

/*
 * BX = a handle, AL = the method (0 from the start, 1 from the position,
 * 2 from the end), EDX = the offset. EAX = the new position, or 0 with CF
 * set; a position beyond 2 GiB, which int32_t cannot hold, counts as a
 * failure too (with no status: DOS did not fail).
 */
    .section .text.file_lseek, "ax", @progbits
lseek:
    movb    $dosfn.kSeek, %ah
    pushl   %edx
    popw    %dx                         /* CX:DX = the offset */
    popw    %cx
    call    checked_int21
    pushw   %dx                         /* DX:AX = the new position */
    pushw   %ax
    popl    %eax
    jc      no_position
    testl   %eax, %eax
    jns     .Llseek_ret
no_position:
    xorl    %eax, %eax
    stc
.Llseek_ret:
    ret

/* AX = a DosFile. BX = its handle, EAX = its position (as lseek). */
tell:
    xchgw   %ax, %bx
    call    check_open
    jc      no_position
    movw    kDosFileHandle(%bx), %bx
    xorl    %edx, %edx
    movb    $1, %al
    jmp     lseek

/* void file_seek(DosFile *f, int32_t pos) */
cfunc file_seek
    pushw   %bx
    xchgw   %ax, %bx
    call    check_open
    jc      2f
    /*
     * DOS would take a negative position as one beyond 2 GiB, and what it
     * does then differs between systems; refuse it here instead.
     */
    testl   %edx, %edx
    jns     1f
    movw    $kErrSeek, %ax
    call    fail_with
    jmp     2f
1:  movw    kDosFileHandle(%bx), %bx
    movb    $0, %al
    call    lseek
2:  popw    %bx
    cret
cend file_seek

/* int32_t file_position(DosFile *f) */
cfunc file_position
    pushw   %bx
    call    tell
    popw    %bx
    cret
cend file_position

/* int32_t file_size(DosFile *f): the size, with the position put back. */
cfunc file_size
    pushw   %bx
    call    tell
    jc      1f
    pushl   %eax
    xorl    %edx, %edx
    movb    $2, %al
    call    lseek                       /* EAX = the size */
    popl    %edx
    pushl   %eax
    movb    $0, %al
    call    lseek                       /* back to the position */
    popl    %eax
1:  popw    %bx
    cret
cend file_size

/* void file_erase(const char *name), and file_rename(from, to). */
cfunc file_rename
    pushw   %di
    movw    %dx, %di                    /* ES:DI = the new name */
    call    check_name
    jc      2f
    xchgw   %ax, %dx                    /* DS:DX = the old name */
    movw    $dosfn.kRename << 8, %ax
    jmp     1f
    .globl  file_erase
    .type   file_erase, @function
file_erase:
    pushw   %di
    xchgw   %ax, %dx
    movw    $dosfn.kErase << 8, %ax
1:  call    check_name
    jc      2f
    call    checked_int21
2:  popw    %di
    cret
cend file_rename
    .size   file_erase, . - file_erase
