// Text console over the video and keyboard BIOS.
#include "rt/console.h"
#include "rt/dos.h"
#include "rt/pc.h"
#include "rt/rt.h"

extern "C" {
volatile uint8_t console_break_flag;
void console_break_hook();
}

uint8_t console_attribute;

// Second byte of an extended key, returned by the next read.
static uint8_t pending_scan;

static uint8_t active_page() { return rdfs8(bda::kSegment, bda::kActivePage); }

unsigned console_columns()
{
    uint16_t cols = rdfs16(bda::kSegment, bda::kColumns);
    return cols >= 40 && cols <= 132 ? cols : 80;
}

unsigned console_rows()
{
    // EGA and later BIOSes keep rows - 1 here; older ones leave 0.
    uint8_t last = rdfs8(bda::kSegment, bda::kRowsMinus1);
    return last >= 24 && last < 60 ? last + 1u : 25u;
}

static uint8_t video_mode() { return (uint8_t)(video_bios(0x0F00, 0, 0, 0).ax & 0x7F); }

// Cursor position: low byte column, high byte row, both from 0.
static uint16_t cursor() { return video_bios(0x0300, (uint16_t)(active_page() << 8), 0, 0).dx; }

static void set_cursor(uint8_t col, uint8_t row)
{
    video_bios(0x0200, (uint16_t)(active_page() << 8), 0, (uint16_t)(row << 8 | col));
}

static void put_cell(uint8_t c)
{
    video_bios((uint16_t)(0x0900 | c), (uint16_t)(active_page() << 8 | console_attribute), 1, 0);
}

static void scroll_up_one()
{
    uint16_t corner = (uint16_t)((console_rows() - 1) << 8 | (console_columns() - 1));
    video_bios(0x0601, (uint16_t)(console_attribute << 8), 0, corner);
}

static void line_break()
{
    uint8_t row = (uint8_t)(cursor() >> 8);
    if (row + 1u >= console_rows())
        scroll_up_one();
    else
        row++;
    set_cursor(0, row);
}

static void write_text(const char *s)
{
    unsigned cols = console_columns();
    for (; *s; s++) {
        put_cell((uint8_t)*s);
        uint16_t pos = cursor();
        uint8_t col = (uint8_t)pos;
        if (col + 1u >= cols)
            line_break();
        else
            set_cursor((uint8_t)(col + 1), (uint8_t)(pos >> 8));
    }
}

// Ctrl-Break is acted on here, never in the hook: "^C", a line break, and
// the end of the program with the exit routine run.
static void check_break()
{
    if (!console_break_flag)
        return;
    console_break_flag = 0;
    pending_scan = 0;
    write_text("^C");
    line_break();
    rt_halt(255);
}

void console_start()
{
    uint8_t mode = video_mode();
    if (mode > 3 && mode != 7)
        video_bios(0x0003, 0, 0, 0);
    uint16_t cell = video_bios(0x0800, (uint16_t)(active_page() << 8), 0, 0).ax;
    console_attribute = (uint8_t)((cell >> 8) & 0x7F);

    dos_set_vector(0x1B, rt_far_address((const void *)console_break_hook));
}

void console_write(const char *s)
{
    check_break();
    write_text(s);
}

void console_line_break()
{
    check_break();
    line_break();
}

void console_write_line(const char *s)
{
    console_write(s);
    console_line_break();
}

void console_goto(unsigned col, unsigned row)
{
    if (col < 1 || col > console_columns() || row < 1 || row > console_rows())
        return;
    set_cursor((uint8_t)(col - 1), (uint8_t)(row - 1));
}

unsigned console_row() { return (cursor() >> 8) + 1u; }

uint8_t console_read_key()
{
    check_break();
    if (pending_scan) {
        uint8_t scan = pending_scan;
        pending_scan = 0;
        return scan;
    }
    uint16_t ax;
    asm volatile("int $0x16" : "=a"(ax) : "a"((uint16_t)0x0000) : "memory", "cc");
    // On Ctrl-Break the BIOS also queues a zero key; the flag decides.
    check_break();
    uint8_t c = (uint8_t)ax;
    if (c == 0)
        pending_scan = (uint8_t)(ax >> 8);
    return c;
}
