// The orderly end of the driver program.
#include "driver/terminate.h"
#include "rt/dos.h"
#include "rt/rt.h"

extern "C" [[noreturn]] void ExitProgram(uint8_t code)
{
    rt_restore_vectors();
    dos_terminate(code);
}
