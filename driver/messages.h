// The driver's console lines: the runtime's checked message lines
// (rt/out.h). Each line goes to standard output in one write, CR LF
// included, the moment it is complete, so a redirected file holds every
// line written before an end of any kind. A failed write ends the program
// with the failure number as exit code.
#pragma once
#include <stdint.h>
#include "driver/settings.h"
#include "rt/out.h"

// Checks that standard output (handle 1, as inherited) is open.
inline void SetupOutput() { out_setup(); }

// Writes `text` as one line.
inline void WriteLine(const char *text) { out_line(text); }

// Writes `head`, the port number ComNumber in decimal, then `tail`, as one
// line.
inline void WriteComLine(const char *head, const char *tail) { out_line(head, (char)('0' + ComNumber), tail); }

// The exit code of a write that DOS reported done but that took fewer
// bytes than it was given (a full disk).
constexpr uint8_t kShortWrite = kOutShortWrite;
