/*
 * Interrupt 60h of the test bench: runs one routine in the caller's
 * context (its SS), with DS = ES = ours and SP zero-extended, and the
 * interrupt flag as the caller asks in CX bit 0.
 */
    .code16
    .text
    .globl  porttest_service
porttest_service:
    movw    %ds, %cs:svc_ds
    movw    %es, %cs:svc_es
    movl    %esp, %cs:svc_esp
    movw    %cs, %dx
    movw    %dx, %ds
    movw    %dx, %es
    movzwl  %sp, %esp
    cld
    testb   $1, %cl
    jz      1f
    sti
    jmp     2f
1:  cli
2:  movzwl  %ax, %eax
    movzwl  %bx, %edx
    calll   porttest_dispatch
    pushfw
    popw    %bx                 /* FLAGS as the routine left them */
    movl    svc_esp, %esp
    movw    svc_es, %es
    movw    svc_ds, %ds
    iret

    /* int 1Ch: mark the timer interrupt in the port log. */
    .globl  porttest_tick
porttest_tick:
    pushw   %ax
    movb    $0x1C, %al
    outb    %al, $0x80
    popw    %ax
    iret

    .bss
    .balign 4
svc_esp:    .long 0
svc_ds:     .word 0
svc_es:     .word 0
