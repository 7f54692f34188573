// Output lines and the progress figure (see out.h).
#include "pgxprog/out.h"
#include "rt/dos.h"

static const uint16_t kStdout = 1, kStderr = 2;

static char Line[128];
static int8_t Shown = -1;  // the progress figure on the console, or -1
static uint8_t LineLength;

void OutText(const char *s)
{
    while (*s && LineLength < sizeof Line - 2)
        Line[LineLength++] = *s++;
}

void OutHex(uint16_t v, uint8_t digits)
{
    char s[5];
    for (uint8_t i = 0; i < digits; i++)
        s[i] = "0123456789ABCDEF"[v >> 4 * (digits - 1 - i) & 15];
    s[digits] = 0;
    OutText(s);
}

void OutDec(uint32_t v)
{
    char s[11];
    uint8_t n = sizeof s - 1;
    s[n] = 0;
    do {
        s[--n] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    OutText(s + n);
}

void OutEnd()
{
    // No line goes after a half-written progress figure.
    OutProgressDone();
    Line[LineLength++] = '\r';
    Line[LineLength++] = '\n';
    dos_write(kStdout, Line, LineLength);
    LineLength = 0;
}

void OutLine(const char *s)
{
    OutText(s);
    OutEnd();
}

void OutProgress(const char *what, uint32_t done, uint32_t total)
{
    static const char *ShownWhat;
    int8_t percent = (int8_t)(total ? done * 100 / total : 100);
    if (percent == Shown && what == ShownWhat)
        return;
    Shown = percent;
    ShownWhat = what;
    char s[24];
    uint8_t n = 0;
    s[n++] = '\r';
    while (*what && n < 14)
        s[n++] = *what++;
    while (n < 14)
        s[n++] = ' ';
    s[n++] = percent >= 100 ? '1' : ' ';
    s[n++] = percent >= 10 ? (char)('0' + percent / 10 % 10) : ' ';
    s[n++] = (char)('0' + percent % 10);
    s[n++] = '%';
    dos_write(kStderr, s, n);
}

void OutProgressDone()
{
    if (Shown < 0)
        return;
    Shown = -1;
    static const char kWipe[] = "\r                  \r";
    dos_write(kStderr, kWipe, sizeof kWipe - 1);
}
