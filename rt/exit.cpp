// The exit chain and the run-time error report.
#include "rt/rt.h"
#include "rt/dos.h"

extern "C" {
volatile uint16_t rt_critical_code;
}

static ExitRoutine exit_routine;

extern "C" void rt_set_exit_routine(ExitRoutine r) { exit_routine = r; }

// Runs the registered routine once; an end inside it does not run it again.
static void run_exit_routine()
{
    ExitRoutine r = exit_routine;
    exit_routine = nullptr;
    if (r)
        r();
}

extern "C" [[noreturn]] void rt_halt(uint8_t code)
{
    run_exit_routine();
    rt_restore_vectors();
    dos_terminate(code);
}

extern "C" [[noreturn]] void rt_ctrl_c(uint8_t code) { rt_halt(code); }

extern "C" uint16_t rt_dos_error(uint16_t ax)
{
    uint16_t crit = rt_critical_code;
    rt_critical_code = 0;
    if (ax == 83 && (crit & 0x8000))
        return 150 + (crit & 0xFF);
    return ax;
}

static char *put_decimal(char *p, uint16_t v)
{
    char digits[5];
    unsigned n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

static char *put_hex4(char *p, uint16_t v)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = "0123456789ABCDEF"[(v >> shift) & 0xF];
    return p;
}

extern "C" [[noreturn]] void rt_run_error(uint16_t code, uint16_t addr)
{
    run_exit_routine();
    rt_restore_vectors();

    // The segment is reported relative to the program's load segment, so
    // that the address matches the link map.
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    static char line[40];
    char *p = line;
    static const char head[] = "Runtime error ";
    for (const char *s = head; *s; s++)
        *p++ = *s;
    p = put_decimal(p, code);
    static const char at[] = " at ";
    for (const char *s = at; *s; s++)
        *p++ = *s;
    p = put_hex4(p, (uint16_t)(cs - rt_psp_segment - 0x10));
    *p++ = ':';
    p = put_hex4(p, addr);
    *p++ = '.';
    *p++ = '\r';
    *p++ = '\n';
    dos_write(1, line, (uint16_t)(p - line));
    dos_terminate((uint8_t)code);
}
