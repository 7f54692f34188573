// The driver's ends.
#pragma once
#include <stdint.h>

extern "C" {
// Sets every vector recorded at start-up back, then ends the process that
// DOS holds as current with `code`. After a granted removal that process
// is the resident copy, and DOS comes back at TerminateStub.
[[noreturn]] void ExitProgram(uint8_t code);

// Where DOS continues after ending the resident copy at a granted removal
// (terminate.S): ends this transient copy with exit code 0. Entered with
// no register set up for it.
void TerminateStub();

// An interrupt-23h handler that lets DOS go on as if no Ctrl-C had come
// (terminate.S).
void IgnoreCtrlC();
}
