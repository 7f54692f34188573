/*
 * Interrupt 52h entry and exit.
 *
 * The handler runs on its caller's stack, which it does not own: the
 * caller's registers go into ServiceCaller (calls never overlap), not onto
 * that stack, so that a request costs the caller only the interrupt frame,
 * one near call and what the C++ below it pushes. Our data is reached
 * through CS until DS is ours. Interrupts stay as the INT left them.
 */
    .code16
    .text

    .set R_EAX, 0
    .set R_EBX, 4
    .set R_ECX, 8
    .set R_EDX, 12
    .set R_ESI, 16
    .set R_EDI, 20
    .set R_EBP, 24
    .set R_ESP, 28
    .set R_DS, 32
    .set R_ES, 34
    .set R_FS, 36
    .set R_GS, 38

    .globl  ServiceHandler
ServiceHandler:
    movl    %eax, %cs:ServiceCaller+R_EAX
    movl    %ebx, %cs:ServiceCaller+R_EBX
    movl    %ecx, %cs:ServiceCaller+R_ECX
    movl    %edx, %cs:ServiceCaller+R_EDX
    movl    %esi, %cs:ServiceCaller+R_ESI
    movl    %edi, %cs:ServiceCaller+R_EDI
    movl    %ebp, %cs:ServiceCaller+R_EBP
    movl    %esp, %cs:ServiceCaller+R_ESP
    movw    %ds, %cs:ServiceCaller+R_DS
    movw    %es, %cs:ServiceCaller+R_ES
    movw    %fs, %cs:ServiceCaller+R_FS
    movw    %gs, %cs:ServiceCaller+R_GS

    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es                /* string instructions of the compiler */
    movzwl  %sp, %esp               /* the compiler addresses the stack with ESP */
    cld                             /* the frame's copy of DF comes back at IRET */
    calll   ServiceRequest

    movl    ServiceCaller+R_ESP, %esp   /* SS is the caller's throughout */
    movl    ServiceCaller+R_EBX, %ebx
    movl    ServiceCaller+R_ECX, %ecx
    movl    ServiceCaller+R_EDX, %edx
    movl    ServiceCaller+R_ESI, %esi
    movl    ServiceCaller+R_EDI, %edi
    movl    ServiceCaller+R_EBP, %ebp
    movw    ServiceCaller+R_ES, %es
    movw    ServiceCaller+R_FS, %fs
    movw    ServiceCaller+R_GS, %gs
    movl    ServiceCaller+R_EAX, %eax
    movw    %cs:ServiceCaller+R_DS, %ds
    iret
