// Calls of interrupt 52h from the transient copy. Whatever answers may
// change any register, so everything the compiler relies on is kept.
#include "driver/service_call.h"
#include "driver/service.h"
#include "driver/terminate.h"
#include "rt/pc.h"
#include "rt/rt.h"

// Conventional memory in KiB, as the BIOS reports it (interrupt 12h). The
// BIOS data area itself is not read before the presence query.
static uint16_t MemoryKib()
{
    uint16_t kib;
    asm volatile("int $0x12" : "=a"(kib) : : "cc");
    return kib;
}

bool VectorLeadsNowhere(FarPtr v)
{
    uint32_t linear = (uint32_t)v.seg * 16 + v.off;
    if (linear < memory_map::kVectorTableEnd)
        return true;
    return linear < memory_map::kOptionRoms && linear >= (uint32_t)MemoryKib() * 1024;
}

uint16_t PresenceQuery()
{
    uint16_t ax = kServicePresence;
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
    uint16_t ax = kServiceRemove;
    uint16_t bx = rt_psp_segment, di = (uint16_t)(uintptr_t)TerminateStub;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "pushw %%cs\n\t" /* TerminateStub's segment */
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
