/*
 * The key feeder's int 16h hook and its EXEC call. (Its int 21h hook is
 * the shared fault hook, tests/common/fault_hook.S.)
 *
 * int 16h: key reads (functions 00h and 10h) are answered from the script
 * by feeder_key_request(), which runs on the feeder's own stack with
 * DS = ES = SS = CS; everything else goes to the BIOS.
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
    cld
    calll   feeder_key_request
    movw    %ax, key_result
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    movw    %cs:caller_ss, %ss
    movl    %cs:caller_esp, %esp
    movw    %cs:key_result, %ax
    iret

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
