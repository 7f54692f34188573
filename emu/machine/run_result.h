// How a run of the machine ended: what Machine::run and resume report (and,
// as the reason, the client calls).
#pragma once
#include <string>

namespace emu {

enum class StopReason {
    Exited,      // the program returned to the host (exit code valid)
    KeyWait,     // the program waits for a key and none is queued
    Budget,      // the instruction or virtual-time budget ran out: a hang
    Halted,      // HLT with nothing to wake the processor
    ClientDone,  // a host-made interrupt call or far call returned
    Error,       // the processor faulted, or the program did something unsupported
};
const char* to_string(StopReason r);

struct RunResult {
    StopReason reason = StopReason::Error;
    int exit_code = -1;  // AL of the ending call
    int exit_type = -1;  // 0 normal, 1 Ctrl-C, 2 critical-error abort, 3 stay resident
    std::string out;     // bytes written to the console device during the run
    std::string error;   // for StopReason::Error
    bool exited() const { return reason == StopReason::Exited; }
};

}  // namespace emu
