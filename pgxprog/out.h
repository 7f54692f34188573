// PGXPROG's output: whole lines on standard output (handle 1, redirectable),
// each handed to DOS with its CR LF the moment it is complete, and a
// progress figure on standard error (the console), rewritten in place.
#pragma once
#include <stdint.h>

// Pieces of the line being built.
void OutText(const char *s);
void OutHex(uint16_t v, uint8_t digits);  // upper case, no suffix
void OutDec(uint32_t v);
// Ends the line and writes it.
void OutEnd();

// One whole line.
void OutLine(const char *s);

// The progress figure: "Reading   37%" and so on, written only when the
// figure changes; OutProgressDone() wipes it, and so does every line
// before it is written.
void OutProgress(const char *what, uint32_t done, uint32_t total);
void OutProgressDone();
