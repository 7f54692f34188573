// Start-up: record the interrupt vectors, take over the ones the runtime
// serves, run the program.
#include "rt/rt.h"
#include "rt/dos.h"

extern "C" {
uint16_t rt_psp_segment;
void rt_int00_handler();
void rt_int23_handler();
void rt_int23_hold();
volatile uint8_t rt_ctrl_c_held;
void rt_int24_handler();
void rt_int3f_handler();
[[noreturn]] void rt_start();
}

static FarPtr startup_vectors[kStartupVectorCount];

static unsigned vector_slot(uint8_t n)
{
    unsigned i = 0;
    while (i < kStartupVectorCount - 1 && kStartupVectorNumbers[i] != n)
        i++;
    return i;
}

FarPtr rt_startup_vector(uint8_t n) { return startup_vectors[vector_slot(n)]; }

void rt_restore_vector(uint8_t n) { dos_set_vector(n, rt_startup_vector(n)); }

extern "C" void rt_restore_vectors()
{
    for (unsigned i = 0; i < kStartupVectorCount; i++)
        dos_set_vector(kStartupVectorNumbers[i], startup_vectors[i]);
}

extern "C" void rt_hold_ctrl_c()
{
    rt_ctrl_c_held = 0;
    dos_set_vector(0x23, rt_far_address((const void *)rt_int23_hold));
}

// DOS may notice a Ctrl-C in the set-vector call itself; the held
// handler still notes it then.
extern "C" void rt_release_ctrl_c()
{
    dos_set_vector(0x23, rt_far_address((const void *)rt_int23_handler));
    if (rt_ctrl_c_held)
        rt_ctrl_c(255);
}

extern "C" [[noreturn]] void rt_start()
{
    for (unsigned i = 0; i < kStartupVectorCount; i++)
        startup_vectors[i] = dos_get_vector(kStartupVectorNumbers[i]);
    dos_set_vector(0x00, rt_far_address((const void *)rt_int00_handler));
    dos_set_vector(0x23, rt_far_address((const void *)rt_int23_handler));
    dos_set_vector(0x24, rt_far_address((const void *)rt_int24_handler));
    dos_set_vector(0x3F, rt_far_address((const void *)rt_int3f_handler));
    rt_halt((uint8_t)main());
}
