// The command tail at PSP:80h: a length byte, then the text.
#include "rt/pc.h"
#include "rt/rt.h"

static uint8_t tail_byte(uint8_t i) { return rdfs8(rt_psp_segment, (uint16_t)(psp::kCommandTail + 1 + i)); }

// Where the last find_arg found its argument: the first byte in the tail,
// and the length (0 when there is no such argument).
static uint8_t arg_start, arg_length;

static void find_arg(unsigned index)
{
    uint8_t n = rdfs8(rt_psp_segment, psp::kCommandTail);
    if (n > 127)
        n = 127;
    uint8_t i = 0;
    for (;;) {
        while (i < n && tail_byte(i) <= ' ')
            i++;
        arg_start = i;
        while (i < n && tail_byte(i) > ' ')
            i++;
        arg_length = (uint8_t)(i - arg_start);
        if (arg_length == 0 || index-- == 0)
            return;
    }
}

unsigned rt_arg_count()
{
    unsigned count = 0;
    for (;;) {
        find_arg(count);
        if (arg_length == 0)
            return count;
        count++;
    }
}

unsigned rt_arg(unsigned index, char *buf, unsigned size)
{
    find_arg(index);
    unsigned i = 0;
    for (; i < arg_length && i + 1 < size; i++)
        buf[i] = (char)tail_byte((uint8_t)(arg_start + i));
    if (size)
        buf[i] = 0;
    return arg_length;
}
