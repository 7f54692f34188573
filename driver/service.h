// Interrupt 52h: how programming software finds and queries the resident
// driver.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "driver/service_registers.h"

// The service interrupt and the functions the driver itself sends.
constexpr uint8_t kServiceVector = 0x52;
enum : uint16_t {
    kServicePinCode = 0x0003,
    kServiceEntryPoint = 0x0006,
    kServicePresence = 0x0007,
    kServiceHelpFile = 0x0008,
    kServiceRemove = 0x0063,
};
// A present driver's answer to kServicePresence, in AX (DX gets its
// version, 0230h).
constexpr uint16_t kPresenceAnswer = 0xE298;
constexpr uint16_t kPresenceVersion = 0x0230;

extern "C" {
// The interrupt-52h handler (service_entry.S): runs on the caller's stack
// with the caller's registers; gives back every register it does not
// answer in, the full 32 bits, and the flags from the interrupt frame.
void ServiceHandler();

// The caller's registers as the handler found them. The request works on
// this copy; the handler returns exactly what it then holds. The low word
// of each 32-bit register is a field of its own (writing it leaves the
// high word alone). service_entry.S saves and loads the fields at the
// offsets of service_registers.h, checked below.
// clang-format off
struct ServiceRegisters {
    union { uint32_t eax; uint16_t ax; };
    union { uint32_t ebx; uint16_t bx; };
    union { uint32_t ecx; uint16_t cx; };
    union { uint32_t edx; uint16_t dx; };
    union { uint32_t esi; uint16_t si; };
    union { uint32_t edi; uint16_t di; };
    union { uint32_t ebp; uint16_t bp; };
    union { uint32_t esp; uint16_t sp; };
    uint16_t ds, es, fs, gs;
};
// clang-format on
extern ServiceRegisters ServiceCaller;

static_assert(offsetof(ServiceRegisters, eax) == SERVICE_REG_EAX, "EAX offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, ebx) == SERVICE_REG_EBX, "EBX offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, ecx) == SERVICE_REG_ECX, "ECX offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, edx) == SERVICE_REG_EDX, "EDX offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, esi) == SERVICE_REG_ESI, "ESI offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, edi) == SERVICE_REG_EDI, "EDI offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, ebp) == SERVICE_REG_EBP, "EBP offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, esp) == SERVICE_REG_ESP, "ESP offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, ds) == SERVICE_REG_DS, "DS offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, es) == SERVICE_REG_ES, "ES offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, fs) == SERVICE_REG_FS, "FS offset differs from service_entry.S");
static_assert(offsetof(ServiceRegisters, gs) == SERVICE_REG_GS, "GS offset differs from service_entry.S");
static_assert(sizeof(ServiceRegisters) == SERVICE_REG_SIZE, "ServiceRegisters size differs from service_entry.S");

// Serves one request on ServiceCaller (service.cpp).
void ServiceRequest();
}
