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
#include "rt/pc.h"
#include "rt/rt.h"

extern "C" {
ServiceRegisters ServiceCaller;
}

static inline uint16_t CodeSegment()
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
static uint16_t RemoveDriver()
{
    FarPtr now = dos_get_vector(kServiceVector);
    if (now.seg != CodeSegment() || now.off != (uint16_t)(uintptr_t)ServiceHandler)
        return 0xFFFF;
    dos_set_vector(kServiceVector, OldServiceVector);
    wrfs16(rt_psp_segment, psp::kParent, ServiceCaller.bx);
    wrfs16(rt_psp_segment, psp::kTerminateAddress, ServiceCaller.di);
    wrfs16(rt_psp_segment, psp::kTerminateAddress + 2, ServiceCaller.es);
    dos_set_psp(rt_psp_segment);
    return 0;
}

extern "C" void ServiceRequest()
{
    uint16_t code = LookupKeyword(PinTable, ServiceCaller.es, ServiceCaller.si);

    switch (ServiceCaller.ax) {
    case kServicePinCode:
        // Only PinCodes and the letters that abbreviations can land on;
        // the service names are not pins.
        if (code > 'Z')
            code = kNoKeyword;
        break;
    case kServiceEntryPoint:
        if (code == kKeyGetPin || code == kKeySetPin) {
            ServiceCaller.es = CodeSegment();
            ServiceCaller.si = (uint16_t)(uintptr_t)(code == kKeyGetPin ? GETPIN : SETPIN);
        }
        break;
    case kServicePresence:
        ServiceCaller.ax = kPresenceAnswer;
        code = kPresenceVersion;
        break;
    case kServiceHelpFile:
        ServiceCaller.ax = 0;
        if (code == kKeyHelpFile) {
            far_copy_to(ServiceCaller.es, ServiceCaller.si, HelpFileName, sizeof HelpFileName);
            code = 1;
        } else {
            code = 0;
        }
        break;
    case kServiceRemove:
        ServiceCaller.ax = RemoveDriver();
        break;
    }
    ServiceCaller.dx = code;
}
