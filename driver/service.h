// Interrupt 52h: how programming software finds and queries the resident
// driver.
#pragma once
#include <stdint.h>

// The service interrupt and the functions the driver itself sends.
constexpr uint8_t kServiceVector = 0x52;
enum : uint16_t {
    SERVICE_PIN_CODE = 0x0003,
    SERVICE_ENTRY_POINT = 0x0006,
    SERVICE_PRESENCE = 0x0007,
    SERVICE_HELP_FILE = 0x0008,
    SERVICE_REMOVE = 0x0063,
};
// A present driver's answer to SERVICE_PRESENCE, in AX (DX gets its
// version, 0230h).
constexpr uint16_t kPresenceAnswer = 0xE298;
constexpr uint16_t kPresenceVersion = 0x0230;

extern "C" {
// The interrupt-52h handler (service_entry.S): runs on the caller's stack
// with the caller's registers; gives back every register it does not
// answer in, the full 32 bits, and the flags from the interrupt frame.
void ServiceHandler();

// The caller's registers as the handler found them. The request works on
// this copy; the handler returns exactly what it then holds.
struct ServiceRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp;
    uint16_t ds, es, fs, gs;
};
extern ServiceRegisters ServiceCaller;

// Serves one request on ServiceCaller (service.cpp).
void ServiceRequest();
}
