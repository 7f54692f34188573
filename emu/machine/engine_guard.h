// A last resort against Unicorn aborting: Unicorn 2.0.1 calls abort() when
// it cannot translate some encodings (decode.h lists those known), before
// any hook can see them. While the guard runs the engine, SIGABRT returns
// into the guard instead of ending the process, and the Machine stops the
// processor as on an invalid opcode. Unicorn has already written its
// "tcg fatal error" line on stderr by then. An engine that aborted keeps
// one of its 64 nesting levels taken (and crashes once they are gone): the
// Machine replaces it with a fresh one over the same memory. An abort in the Machine's own
// code under the engine is not caught (HostCodeScope).
#pragma once
#include <cstdint>

struct uc_struct;

namespace emu {

// uc_emu_start(uc, start, no end, no timeout, no count), into *err.
// False when Unicorn aborted on the way.
bool run_engine_guarded(uc_struct* uc, uint64_t start, int* err);

// The Machine's own code called from the engine (a service, a port, an
// interrupt) while this lives: an abort there is a fault of ours, which
// the guard lets end the process as it would.
class HostCodeScope {
public:
    HostCodeScope();
    ~HostCodeScope();
    HostCodeScope(const HostCodeScope&) = delete;
    HostCodeScope& operator=(const HostCodeScope&) = delete;
};

}  // namespace emu
