/*
 * The key feeder's interrupt hooks and its EXEC call.
 *
 * int 16h: key reads (functions 00h and 10h) are answered from the script
 * by feeder_key_request(), which runs on the feeder's own stack with
 * DS = ES = SS = CS; everything else goes to the BIOS.
 * int 21h: while a fault is armed, the next call of the armed function is
 * failed with the armed error code, or (a short write) has its count
 * halved, or is preceded by a Ctrl-Break (int 1Bh), or raises a critical
 * error (int 24h); the feeder's own calls always go through.
 */
    .code16
    .text

    .globl  feeder_int16
feeder_int16:
    cmpb    $0x00, %ah
    je      1f
    cmpb    $0x10, %ah
    je      1f
    ljmp    *%cs:feeder_old_int16
1:  movl    %esp, %cs:caller_esp
    movw    %ss, %cs:caller_ss
    movw    %cs, %ax
    movw    %ax, %ss
    movl    $handler_stack_top, %esp
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movw    %ax, %ds
    movw    %ax, %es
    movb    $1, feeder_busy
    cld
    calll   feeder_key_request
    movw    %ax, key_result
    movb    $0, feeder_busy
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    movw    %cs:caller_ss, %ss
    movl    %cs:caller_esp, %esp
    movw    %cs:key_result, %ax
    iret

    .globl  feeder_int21
feeder_int21:
    cmpb    $0, %cs:feeder_busy
    jne     9f
    cmpb    $0, %cs:feeder_fault_kind
    je      9f
    cmpb    %ah, %cs:feeder_fault_function
    jne     9f
    cmpb    $2, %cs:feeder_fault_kind
    je      2f
    cmpb    $3, %cs:feeder_fault_kind
    je      3f
    cmpb    $4, %cs:feeder_fault_kind
    je      4f
    /* fail the call: CF set in the caller's flags, error code in AX */
    movb    $0, %cs:feeder_fault_kind
    movw    %cs:feeder_fault_code, %ax
    pushw   %bp
    movw    %sp, %bp
    orw     $1, 6(%bp)
    popw    %bp
    iret
2:  /* a disk with room for only half of this write */
    movb    $0, %cs:feeder_fault_kind
    shrw    $1, %cx
    jmp     9f
3:  /* Ctrl-Break pressed while the program is busy with this call */
    movb    $0, %cs:feeder_fault_kind
    int     $0x1B
    jmp     9f
4:  /*
     * A critical error on drive C: as DOS raises it: int 24h with the
     * device's error code in DI; "fail" ends the call with error 83,
     * anything else lets it go on.
     */
    movb    $0, %cs:feeder_fault_kind
    pushw   %ax
    pushw   %di
    pushw   %bp
    pushw   %si
    movw    %cs:feeder_fault_code, %di
    movw    $0x3802, %ax            /* fail, retry, ignore allowed; drive C: */
    int     $0x24
    popw    %si
    popw    %bp
    popw    %di
    cmpb    $3, %al
    popw    %ax
    jne     9f
    movw    $83, %ax
    pushw   %bp
    movw    %sp, %bp
    orw     $1, 6(%bp)
    popw    %bp
    iret
9:  ljmp    *%cs:feeder_old_int21

/* uint16_t feeder_exec(const char *program, void *block): 0 or the error */
    .globl  feeder_exec
feeder_exec:
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movl    %esp, %cs:exec_esp
    movw    %ss, %cs:exec_ss
    movw    %dx, %bx
    movw    %ax, %dx
    movw    $0x4B00, %ax
    int     $0x21
    cli
    movw    %cs:exec_ss, %ss
    movl    %cs:exec_esp, %esp
    sti
    jc      1f
    xorw    %ax, %ax
1:  movw    %ax, %cs:exec_result
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    movzwl  %cs:exec_result, %eax
    retl

    .bss
    .balign 4
caller_esp:     .long 0
exec_esp:       .long 0
caller_ss:      .word 0
exec_ss:        .word 0
key_result:     .word 0
exec_result:    .word 0
    .balign 4
handler_stack:  .space 2048
handler_stack_top:
