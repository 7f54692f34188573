// Calls of interrupt 52h from the transient copy. Whatever answers may
// change any register, so everything the compiler relies on is kept.
#include "driver/service_call.h"
#include "driver/service.h"
#include "driver/terminate.h"
#include "rt/rt.h"

static const uint16_t kBiosData = 0x0040;
static const uint16_t kBiosMemorySize = 0x0013;   // KiB below 640K
static const uint32_t kVectorTableEnd = 0x00400;
static const uint32_t kOptionRoms = 0xC0000;

bool VectorLeadsNowhere(FarPtr v)
{
    uint32_t linear = (uint32_t)v.seg * 16 + v.off;
    uint32_t top = (uint32_t)rdfs16(kBiosData, kBiosMemorySize) * 1024;
    return linear < kVectorTableEnd || (linear >= top && linear < kOptionRoms);
}

uint16_t PresenceQuery()
{
    uint16_t ax = SERVICE_PRESENCE;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x52\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return ax;
}

uint16_t SendRemovalRequest()
{
    uint16_t ax = SERVICE_REMOVE;
    uint16_t bx = rt_psp_segment, di = (uint16_t)(uintptr_t)TerminateStub;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "pushw %%cs\n\t"             /* TerminateStub's segment */
                 "popw %%es\n\t"
                 "int $0x52\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(ax), "+b"(bx), "+D"(di)
                 :
                 : "ecx", "edx", "esi", "memory", "cc");
    return ax;
}
