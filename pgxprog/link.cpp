// Interrupt 52h and the far procedures (see link.h).
#include "pgxprog/link.h"
#include "rt/dos.h"
#include "rt/pc.h"

uint16_t PinVcc, PinData, PinClock, PinSda, PinScl;

FarPtr SetPinAddress, GetPinAddress;

struct ServiceAnswer {
    uint16_t ax, dx;
    FarPtr es_si;
};

// Interrupt 52h with AX = function and ES:SI = `name` (ES = DS here). Every
// function looks ES:SI up, so it always names a text. Whatever a foreign
// handler might do, DS and EBP are put back by us.
static ServiceAnswer Service(uint16_t function, char *name)
{
    uint16_t ax = function, dx, es;
    uint32_t si = (uint16_t)(uintptr_t)name;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x52\n\t"
                 "popl %%ebp\n\t"
                 "movw %%es, %%cx\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(ax), "=d"(dx), "=c"(es), "+S"(si)
                 :
                 : "ebx", "edi", "memory", "cc");
    ServiceAnswer a;
    a.ax = ax;
    a.dx = dx;
    a.es_si.off = (uint16_t)si;
    a.es_si.seg = es;
    return a;
}

// A vector that leads into the interrupt table or the BIOS data area after
// it (256 bytes), the null vector included, leads nowhere: calling it
// would run data.
static const uint32_t kFirstCodeAddress = (uint32_t)bda::kSegment * 16 + 0x100;

static bool VectorLeadsSomewhere()
{
    FarPtr v = dos_get_vector(0x52);
    return (uint32_t)v.seg * 16 + v.off >= kFirstCodeAddress;
}

static bool DriverPresent()
{
    static char empty[1];
    return VectorLeadsSomewhere() && Service(7, empty).ax == 0xE298;
}

// Function 3; 0 when the driver gives no pin code for `name`.
static uint16_t PinCode(const char *name)
{
    static char buf[8];
    unsigned i = 0;
    for (; name[i]; i++)
        buf[i] = name[i];
    buf[i] = 0;
    uint16_t dx = Service(3, buf).dx;
    return dx >= 1 && dx <= 7 ? dx : 0;
}

// Function 6; false when the driver does not hand out `name`.
static bool EntryPoint(const char *name, uint16_t expected_code, FarPtr *out)
{
    static char buf[8];
    unsigned i = 0;
    for (; name[i]; i++)
        buf[i] = name[i];
    buf[i] = 0;
    ServiceAnswer a = Service(6, buf);
    if (a.dx != expected_code)
        return false;
    *out = a.es_si;
    return true;
}

LinkResult LinkOpen()
{
    if (!DriverPresent())
        return kLinkNoDriver;
    PinVcc = PinCode("VCC");
    PinData = PinCode("DATA");
    PinClock = PinCode("CLOCK");
    PinSda = PinCode("SDA");
    PinScl = PinCode("SCL");
    if (!PinVcc || !PinData || !PinClock || !PinSda || !PinScl)
        return kLinkIncomplete;
    if (!EntryPoint("SETPIN", 0x5C, &SetPinAddress) || !EntryPoint("GETPIN", 0x5B, &GetPinAddress))
        return kLinkIncomplete;
    return kLinkOk;
}

bool LinkHelpFile(char *buf)
{
    if (!DriverPresent())
        return false;
    const char name[] = "HELPFILE";
    for (unsigned i = 0; i < sizeof name; i++)
        buf[i] = name[i];
    return Service(8, buf).dx == 1;
}
