// PGX21's transient copy: reads the command line, then removes a resident
// copy, writes the syntax text, or installs itself as the resident driver.
#include "driver/keywords.h"
#include "driver/messages.h"
#include "driver/port/line.h"
#include "driver/service.h"
#include "driver/service_call.h"
#include "driver/settings.h"
#include "driver/terminate.h"
#include "rt/dos.h"
#include "rt/pc.h"
#include "rt/rt.h"
#include "rt/tsr.h"

static const uint16_t kBypassOffset = 0x8000;

// The argument being looked at, NUL-terminated. An argument comes from the
// command tail (at most 127 bytes), so it always fits.
static char ArgumentText[256];

static uint16_t DataSegment()
{
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

static void UpperCase(char *s)
{
    for (; *s; s++)
        if (*s >= 'a' && *s <= 'z')
            *s = (char)(*s - 'a' + 'A');
}

// Asks a resident copy to remove itself. When it agrees it has made itself
// DOS's current process, so ExitProgram ends it first and DOS then comes
// back at TerminateStub, which ends this copy.
[[noreturn]] static void RemovalRequest()
{
    if (!VectorLeadsNowhere(OldServiceVector) && SendRemovalRequest() == 0) {
        WriteLine("Driver uninstalled");
        ExitProgram(0);
    }
    WriteLine("Error uninstalling Driver");
    ExitProgram(1);
}

static void ReadArguments()
{
    unsigned count = rt_arg_count();
    for (unsigned i = 0; i < count; i++) {
        rt_arg(i, ArgumentText, sizeof ArgumentText);
        UpperCase(ArgumentText);
        uint16_t code = LookupKeyword(CommandTable, DataSegment(), (uint16_t)(uintptr_t)ArgumentText);
        if (code >= 1 && code <= 4)
            ComNumber = (uint8_t)code;  // a later port wins
        else if (code == kKeyBypass)
            PortOffset = kBypassOffset;
        else if (code == kKeyHigh)
            HighFlag = 1;
        else if (code == kKeyRemove)
            RemovalRequest();  // what follows is never read
    }
}

int main()
{
    SetupOutput();
    OldServiceVector = dos_get_vector(kServiceVector);
    ReadArguments();

    if (ComNumber == 0) {
        WriteLine("Syntax:");
        WriteLine("  PGX21 COMn   - Install on COMn");
        WriteLine("  PGX21 REMOVE - Remove PGX21");
        ExitProgram(0);
    }

    // Before the BIOS data area or any port is read: a second copy would
    // probe the port the first one is driving.
    if (!VectorLeadsNowhere(OldServiceVector) && PresenceQuery() == kPresenceAnswer) {
        WriteLine("QUORIX Driver already resident!");
        ExitProgram(1);
    }

    PortBase = (uint16_t)(rdfs16(bda::kSegment, (uint16_t)(bda::kComBase + (ComNumber - 1) * 2)) + PortOffset);
    if (PortBase == PortOffset) {
        WriteComLine("COM", " does not exist, Driver not loaded!");
        ExitProgram(1);
    }

    ProbeProgrammer();
    if (ProbeStatus != kProbeFound) {
        WriteComLine("Programmer not found at COM", "");
        ExitProgram(1);
    }
    WriteComLine("QUORIX Driver Installed on COM", "");

    tsr_prepare(IgnoreCtrlC);
    dos_set_vector(kServiceVector, rt_far_address((const void *)ServiceHandler));

    // The whole block DOS gave us: the executable asks for exactly what
    // its variables and stack need beyond the image.
    uint16_t psp = rt_psp_segment;
    dos_keep(0, (uint16_t)(rdfs16(psp, psp::kMemoryTop) - psp));
}
