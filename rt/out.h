// Message lines on standard output, for programs whose messages a caller
// may redirect: each line goes to DOS in one write, CR LF included, the
// moment it is complete. A line holds up to 158 characters; more are left
// out. A failed write ends the program (through the exit chain) with the
// failure number as exit code, after one line that names it: the error
// DOS returned, 150 + the device's code after a critical error, or 101
// when a file took fewer bytes than it was given (a full disk).
//
// rt/out.S implements them under the plain names given here.
#pragma once
#include "rt/shared_constant.h"

// The failure number of a write that DOS reported done but that took fewer
// bytes than it was given.
SHARED_CONSTANT(uint8_t, kOutShortWrite, 101)

#ifndef __ASSEMBLER__
extern "C" {
// Checks that standard output (handle 1, as inherited) is open.
void out_setup();
}

// Writes `text` as one line.
void out_line(const char *text) asm("out_text");

// Writes `head` followed by `tail` as one line.
void out_line(const char *head, const char *tail) asm("out_line");

// Writes `head`, the character `c` (none when 0), then `tail` as one line.
void out_line(const char *head, char c, const char *tail) asm("out_line_char");
#endif
