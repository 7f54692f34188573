// Message lines on standard output.
#include "driver/messages.h"
#include "driver/settings.h"
#include "driver/terminate.h"
#include "rt/dos.h"
#include "rt/rt.h"

static const uint16_t kStdout = 1;

// One line at a time: the longest message and its CR LF fit.
static char MessageLine[64];

static char *Append(char *p, const char *s)
{
    while (*s)
        *p++ = *s++;
    return p;
}

// The report of a failed write: one line with the failure number, then the
// end. The report's own write is not checked: it most likely fails the
// same way, and the exit code already carries the number.
[[noreturn]] static void OutputFailed(uint8_t number)
{
    char *p = Append(MessageLine, "Output error ");
    if (number >= 100)
        *p++ = (char)('0' + number / 100);
    if (number >= 10)
        *p++ = (char)('0' + number / 10 % 10);
    *p++ = (char)('0' + number % 10);
    p = Append(p, "\r\n");
    dos_write(kStdout, MessageLine, (uint16_t)(p - MessageLine));
    ExitProgram(number);
}

static void WriteChecked(const char *end)
{
    uint16_t n = (uint16_t)(end - MessageLine);
    DosResult r = dos_write(kStdout, MessageLine, n);
    if (r.failed)
        OutputFailed((uint8_t)rt_dos_error(r.ax));
    if (r.ax != n)
        OutputFailed(kShortWrite);
}

void SetupOutput()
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
        OutputFailed((uint8_t)rt_dos_error(ax));
}

void WriteLine(const char *text) { WriteChecked(Append(Append(MessageLine, text), "\r\n")); }

void WriteComLine(const char *head, const char *tail)
{
    char *p = Append(MessageLine, head);
    *p++ = (char)('0' + ComNumber);
    WriteChecked(Append(Append(p, tail), "\r\n"));
}
