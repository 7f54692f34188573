/*
 * Where ServiceHandler (service_entry.S) keeps each of its caller's
 * registers in ServiceCaller: byte offsets into ServiceRegisters
 * (service.h), which checks them against its fields. Plain macros, so that
 * the assembler reads the same numbers as the compiler.
 */
#pragma once

#define SERVICE_REG_EAX  0
#define SERVICE_REG_EBX  4
#define SERVICE_REG_ECX  8
#define SERVICE_REG_EDX  12
#define SERVICE_REG_ESI  16
#define SERVICE_REG_EDI  20
#define SERVICE_REG_EBP  24
#define SERVICE_REG_ESP  28
#define SERVICE_REG_DS   32
#define SERVICE_REG_ES   34
#define SERVICE_REG_FS   36
#define SERVICE_REG_GS   38
#define SERVICE_REG_SIZE 40
