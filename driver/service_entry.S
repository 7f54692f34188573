/*
 * Interrupt 52h entry and exit.
 *
 * The handler runs on its caller's stack, which it does not own: the
 * caller's registers go into ServiceCaller (calls never overlap), not onto
 * that stack, so that a request costs the caller only the interrupt frame,
 * one near call and what the C++ below it pushes. Our data is reached
 * through CS until DS is ours. Interrupts stay as the INT left them.
 *
 * ServiceCaller is the struct ServiceRegisters of service.h; the offsets
 * of its fields come from service_registers.h, which service.h checks
 * against the struct.
 */
#include "driver/service_registers.h"
#include "rt/entry.inc"
    .code16
    .text

    .globl  ServiceHandler
ServiceHandler:
    movl    %eax, %cs:ServiceCaller+SERVICE_REG_EAX
    movl    %ebx, %cs:ServiceCaller+SERVICE_REG_EBX
    movl    %ecx, %cs:ServiceCaller+SERVICE_REG_ECX
    movl    %edx, %cs:ServiceCaller+SERVICE_REG_EDX
    movl    %esi, %cs:ServiceCaller+SERVICE_REG_ESI
    movl    %edi, %cs:ServiceCaller+SERVICE_REG_EDI
    movl    %ebp, %cs:ServiceCaller+SERVICE_REG_EBP
    movl    %esp, %cs:ServiceCaller+SERVICE_REG_ESP
    movw    %ds, %cs:ServiceCaller+SERVICE_REG_DS
    movw    %es, %cs:ServiceCaller+SERVICE_REG_ES
    movw    %fs, %cs:ServiceCaller+SERVICE_REG_FS
    movw    %gs, %cs:ServiceCaller+SERVICE_REG_GS

    enter_own_segment               /* the frame's copy of DF comes back at IRET */
    calll   ServiceRequest

    movl    ServiceCaller+SERVICE_REG_ESP, %esp   /* SS is the caller's throughout */
    movl    ServiceCaller+SERVICE_REG_EBX, %ebx
    movl    ServiceCaller+SERVICE_REG_ECX, %ecx
    movl    ServiceCaller+SERVICE_REG_EDX, %edx
    movl    ServiceCaller+SERVICE_REG_ESI, %esi
    movl    ServiceCaller+SERVICE_REG_EDI, %edi
    movl    ServiceCaller+SERVICE_REG_EBP, %ebp
    movw    ServiceCaller+SERVICE_REG_ES, %es
    movw    ServiceCaller+SERVICE_REG_FS, %fs
    movw    ServiceCaller+SERVICE_REG_GS, %gs
    movl    ServiceCaller+SERVICE_REG_EAX, %eax
    movw    %cs:ServiceCaller+SERVICE_REG_DS, %ds
    iret
