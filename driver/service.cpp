// The requests of interrupt 52h, served on the caller's saved registers.
//
// This runs inside another program's interrupt call, on its stack: no
// pointer to a local is ever made, the caller's buffer is reached only
// through the far accessors, and nothing here enables interrupts.
#include "driver/service.h"
#include "driver/keywords.h"
#include "driver/pin_procedures.h"
#include "driver/settings.h"
#include "rt/dos.h"
#include "rt/rt.h"

extern "C" {
ServiceRegisters ServiceCaller;
}

// PSP words that DOS reads when it ends a process.
static const uint16_t kPspTerminateOffset = 0x0A;
static const uint16_t kPspTerminateSegment = 0x0C;
static const uint16_t kPspParent = 0x16;

static inline uint16_t low_word(uint32_t r) { return (uint16_t)r; }
static inline void set_low_word(uint32_t &r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }

static inline uint16_t code_segment()
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// Gives interrupt 52h back and makes this copy DOS's current process with
// the caller as parent and the caller's ES:DI as terminate address, so
// that the caller's next end-of-process ends this copy first. Refused
// while some other program has taken over the interrupt since we hooked
// it: unhooking then would cut that program out.
static uint16_t remove_driver()
{
    FarPtr now = dos_get_vector(kServiceVector);
    if (now.seg != code_segment() || now.off != (uint16_t)(uintptr_t)ServiceHandler)
        return 0xFFFF;
    dos_set_vector(kServiceVector, OldServiceVector);
    wrfs16(rt_psp_segment, kPspParent, low_word(ServiceCaller.ebx));
    wrfs16(rt_psp_segment, kPspTerminateOffset, low_word(ServiceCaller.edi));
    wrfs16(rt_psp_segment, kPspTerminateSegment, ServiceCaller.es);
    dos_set_psp(rt_psp_segment);
    return 0;
}

extern "C" void ServiceRequest()
{
    uint16_t code = LookupKeyword(PinTable, ServiceCaller.es, low_word(ServiceCaller.esi));

    switch (low_word(ServiceCaller.eax)) {
    case SERVICE_PIN_CODE:
        // Only PinCodes and the letters that abbreviations can land on;
        // the service names are not pins.
        if (code > 'Z')
            code = kNoKeyword;
        break;
    case SERVICE_ENTRY_POINT:
        if (code == KEY_GETPIN || code == KEY_SETPIN) {
            ServiceCaller.es = code_segment();
            set_low_word(ServiceCaller.esi,
                         (uint16_t)(uintptr_t)(code == KEY_GETPIN ? GETPIN : SETPIN));
        }
        break;
    case SERVICE_PRESENCE:
        set_low_word(ServiceCaller.eax, kPresenceAnswer);
        code = kPresenceVersion;
        break;
    case SERVICE_HELP_FILE:
        set_low_word(ServiceCaller.eax, 0);
        if (code == KEY_HELPFILE) {
            far_copy_to(ServiceCaller.es, low_word(ServiceCaller.esi), HelpFileName,
                        sizeof HelpFileName);
            code = 1;
        } else {
            code = 0;
        }
        break;
    case SERVICE_REMOVE:
        set_low_word(ServiceCaller.eax, remove_driver());
        break;
    }
    set_low_word(ServiceCaller.edx, code);
}
