/*
 * The emulator backend's int 21h fault hook, the same faults as KEYFEED's
 * hook (tests/dosbox/keyfeed/hooks.S), as a flat image that the backend
 * copies into the emulated PC's memory at offset 0 of a block of its own
 * and arms through the data fields at the start.
 */
    .code16
    .text
old:    .word 0, 0      /* the vector it passes calls on to */
armed:  .byte 0         /* 1: the next call of `func` is hit */
func:   .byte 0         /* AH of the call to hit */
code:   .word 0         /* error code, or the device code of a critical error */
kind:   .byte 0         /* 1 fail, 2 short write, 3 Ctrl-Break, 4 critical error */
        .byte 0
entry:                  /* offset 0Ah */
    cmpb    $0, %cs:armed
    je      chain
    cmpb    %cs:func, %ah
    jne     chain
    movb    $0, %cs:armed
    cmpb    $2, %cs:kind
    je      short_write
    cmpb    $3, %cs:kind
    je      break_first
    cmpb    $4, %cs:kind
    je      critical
    movw    %cs:code, %ax
fail:                   /* CF set in the caller's flags, error in AX */
    pushw   %bp
    movw    %sp, %bp
    orw     $1, 6(%bp)
    popw    %bp
    iret
short_write:            /* a disk with room for half of this write */
    shrw    $1, %cx
    jmp     chain
break_first:            /* Ctrl-Break as the call begins */
    int     $0x1B
    jmp     chain
critical:               /* int 24h as DOS raises it; "fail" gives error 83 */
    pushw   %ax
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
