/*
 * The int 21h fault hook: makes the DOS calls of one function fail, or
 * shortens them, or breaks in as they begin, so that a test can drive a
 * program into its error paths. KEYFEED links it (in DOSBox); the tests
 * on the emulated PC load it as a flat image at offset 0 of a segment of
 * its own (tests/common/CMakeLists.txt builds it). Both arm it through the
 * data block at its start, laid out as faulthook::Block (fault_hook.h):
 * while `pass` is 0 and a `kind` is armed, a call with AH = `ah` (and
 * AL = `al` under FAULT_MATCH_AL) is hit; without FAULT_EVERY the hit
 * disarms the hook. Every other call goes on to `old` untouched.
 *
 * Runs on the caller's stack with the caller's registers; touches only
 * what the hit itself changes (AX and CF for a failure, CX for a short
 * write).
 */
#include "tests/common/fault_hook.h"

    .code16
    .text
    .globl  fault_hook
fault_hook:
old:    .word   0, 0
kind:   .byte   0
func:   .byte   0
code:   .word   0
subfn:  .byte   0
mode:   .byte   0
pass:   .byte   0
        .byte   0

    .globl  fault_hook_entry
fault_hook_entry:
    .if     fault_hook_entry - fault_hook - FAULT_HOOK_ENTRY
    .error  "the data block does not match FAULT_HOOK_ENTRY in fault_hook.h"
    .endif
    cmpb    $0, %cs:pass
    jne     chain
    cmpb    $0, %cs:kind
    je      chain
    cmpb    %cs:func, %ah
    jne     chain
    testb   $FAULT_MATCH_AL, %cs:mode
    jz      1f
    cmpb    %cs:subfn, %al
    jne     chain
1:  pushw   %ax
    movb    %cs:kind, %al
    testb   $FAULT_EVERY, %cs:mode
    jnz     2f
    movb    $0, %cs:kind
2:  cmpb    $FAULT_SHORT_WRITE, %al
    je      short_write
    cmpb    $FAULT_CTRL_BREAK, %al
    je      ctrl_break
    cmpb    $FAULT_CTRL_C, %al
    je      ctrl_c
    cmpb    $FAULT_CRITICAL, %al
    je      critical
    popw    %ax                     /* FAULT_FAIL */
    movw    %cs:code, %ax
fail:                               /* CF set in the caller's flags, error in AX */
    pushw   %bp
    movw    %sp, %bp
    orw     $1, 6(%bp)
    popw    %bp
    iret
short_write:
    popw    %ax
    shrw    $1, %cx
    jmp     chain
ctrl_break:
    popw    %ax
    int     $0x1B
    jmp     chain
ctrl_c:
    popw    %ax
    int     $0x23
    jmp     chain
critical:                           /* the caller's AX is still on the stack */
    /*
     * As DOS raises it: int 24h with AX = 3802h (fail, retry and ignore
     * allowed; drive C:) and the device's error code in DI. "Fail" (3)
     * ends the call with error 83; anything else lets it go on.
     */
    pushw   %di
    pushw   %bp
    pushw   %si
    movw    %cs:code, %di
    movw    $0x3802, %ax
    int     $0x24
    popw    %si
    popw    %bp
    popw    %di
    cmpb    $3, %al
    popw    %ax
    jne     chain
    movw    $83, %ax
    jmp     fail
chain:
    ljmp    *%cs:old
