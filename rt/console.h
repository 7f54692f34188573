// The text console: output at the cursor in one text attribute, cursor
// positioning, key reads without echo, and Ctrl-Break.
//
// Everything goes through the video BIOS (int 10h) and the keyboard BIOS
// (int 16h) on the active display page. Ctrl-Break only raises a flag in
// the int 1Bh hook; the next key read or output notices it, writes "^C"
// and a line break, and ends the program with exit code 255 through the
// exit chain.
#pragma once
#include <stdint.h>

extern "C" {
// Sets the console up: switches a graphics display to 80 x 25 colour text
// (mode 3), takes the text attribute from under the cursor (blink bit
// cleared) and hooks int 1Bh. Call once, before any other console routine.
void console_start();

// Text attribute of all console output.
extern uint8_t console_attribute;

// Writes a NUL-terminated text at the cursor; a character written in the
// last column moves the cursor to the start of the next line.
void console_write(const char *s);

// Moves the cursor to column 1 of the next row; on the bottom row the whole
// screen scrolls up one row instead, the new row blank in the attribute.
void console_line_break();

// console_write, then a line break.
void console_write_line(const char *s);

// Moves the cursor to column `col`, row `row` (both from 1). A position
// outside the screen is ignored.
void console_goto(unsigned col, unsigned row);

// The cursor's row, from 1.
unsigned console_row();

// Waits for a key and returns one byte of it, without echo: an extended key
// gives 0 on one call and its scan code on the next.
uint8_t console_read_key();
}

// One video BIOS call (int 10h) with AX, BX, CX and DX as given; returns
// them as the BIOS left them. Every register the call may change is an
// output; some BIOSes also lose BP in the scroll and write functions.
struct VideoRegs {
    uint16_t ax, bx, cx, dx;
};

static inline VideoRegs video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    VideoRegs r = {ax, bx, cx, dx};
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "si", "di", "memory", "cc");
    return r;
}

extern "C" {
// Screen size as the BIOS data area gives it (rows 25 when the BIOS does
// not keep a row count).
unsigned console_rows();
unsigned console_columns();
}
