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

// The report line, built one character at a time.
static char report[32];
static uint8_t report_length;

static void put(char c) { report[report_length++] = c; }

static void put_text(const char *s)
{
    while (*s)
        put(*s++);
}

static void put_decimal(uint16_t v)
{
    if (v >= 10)
        put_decimal((uint16_t)(v / 10));
    put((char)('0' + v % 10));
}

static void put_hex4(uint16_t v)
{
    for (uint8_t i = 4; i != 0; i--) {
        uint8_t digit = (uint8_t)(v >> 12);
        put((char)(digit < 10 ? '0' + digit : 'A' - 10 + digit));
        v = (uint16_t)(v << 4);
    }
}

extern "C" [[noreturn]] void rt_run_error(uint16_t code, uint16_t addr)
{
    run_exit_routine();
    rt_restore_vectors();

    // The segment is reported relative to the program's load segment, so
    // that the address matches the link map.
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    put_text("Runtime error ");
    put_decimal(code);
    put_text(" at ");
    put_hex4((uint16_t)(cs - rt_psp_segment - 0x10));
    put(':');
    put_hex4(addr);
    put_text(".\r\n");
    dos_write(1, report, report_length);
    dos_terminate((uint8_t)code);
}
