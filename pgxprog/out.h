// PGXPROG's output: whole lines on standard output (handle 1, redirectable),
// each handed to DOS with its CR LF the moment it is complete, and a
// progress figure on standard error (the console), rewritten in place.
#pragma once
#include <stdint.h>

// Pieces of the line being built.
void out_text(const char *s);
void out_hex(uint16_t v, uint8_t digits);   // upper case, no suffix
void out_dec(uint32_t v);
// Ends the line and writes it.
void out_end();

// One whole line.
void out_line(const char *s);

// The progress figure: "Reading   37%" and so on, written only when the
// figure changes; out_progress_done() wipes it.
void out_progress(const char *what, uint32_t done, uint32_t total);
void out_progress_done();
