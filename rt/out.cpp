// Checked message lines on standard output.
#include "rt/out.h"
#include "rt/dos.h"
#include "rt/rt.h"

static const uint16_t kStdout = 1;

// One line at a time: a message and a capture path (80) fit.
static char line[160];

static char *append(char *p, const char *s)
{
    while (*s && p < line + sizeof line - 2)
        *p++ = *s++;
    return p;
}

// The report's own write is not checked: it most likely fails the same
// way, and the exit code already carries the number.
[[noreturn]] static void output_failed(uint8_t number)
{
    char *p = append(line, "Output error ");
    if (number >= 100)
        *p++ = (char)('0' + number / 100);
    if (number >= 10)
        *p++ = (char)('0' + number / 10 % 10);
    *p++ = (char)('0' + number % 10);
    *p++ = '\r';
    *p++ = '\n';
    dos_write(kStdout, line, (uint16_t)(p - line));
    rt_halt(number);
}

void out_setup()
{
    uint16_t ax;
    uint8_t cf;
    // IOCTL "get device information" fails only for a handle that is not
    // open.
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "=a"(ax), "=qm"(cf)
                 : "a"((uint16_t)0x4400), "b"(kStdout)
                 : "dx", "memory", "cc");
    if (cf)
        output_failed((uint8_t)rt_dos_error(ax));
}

void out_line(const char *head, const char *tail)
{
    char *p = append(append(line, head), tail);
    *p++ = '\r';
    *p++ = '\n';
    uint16_t n = (uint16_t)(p - line);
    DosResult r = dos_write(kStdout, line, n);
    if (r.failed)
        output_failed((uint8_t)rt_dos_error(r.ax));
    if (r.ax != n)
        output_failed(kOutShortWrite);
}
