// The command tail at PSP:80h: a length byte, then the text.
#include "rt/pc.h"
#include "rt/rt.h"

static uint8_t tail_length()
{
    uint8_t n = rdfs8(rt_psp_segment, psp::kCommandTail);
    return n > 127 ? 127 : n;
}

static uint8_t tail_byte(unsigned i) { return rdfs8(rt_psp_segment, (uint16_t)(psp::kCommandTail + 1 + i)); }

// Finds argument `index`; returns its start in the tail, or the tail's
// length when there is no such argument.
static unsigned find_arg(unsigned index, unsigned *length)
{
    unsigned n = tail_length(), i = 0, k = 0;
    for (;;) {
        while (i < n && tail_byte(i) <= ' ')
            i++;
        if (i == n)
            return n;
        unsigned start = i;
        while (i < n && tail_byte(i) > ' ')
            i++;
        if (k++ == index) {
            *length = i - start;
            return start;
        }
    }
}

unsigned rt_arg_count()
{
    unsigned count = 0, len;
    while (find_arg(count, &len) < tail_length())
        count++;
    return count;
}

unsigned rt_arg(unsigned index, char *buf, unsigned size)
{
    unsigned len = 0;
    unsigned start = find_arg(index, &len);
    unsigned i = 0;
    for (; i < len && i + 1 < size; i++)
        buf[i] = (char)tail_byte(start + i);
    if (size)
        buf[i] = 0;
    return len;
}
