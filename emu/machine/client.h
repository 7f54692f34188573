// Calls into resident code from a client context of the host's own, as a
// program would make them: an interrupt call or a far call, run to its
// return. The client runs in a memory block of its own (allocated on first
// use) whose segment serves as its stack; a guard pattern below the stack
// shows afterwards how deep the call went.
//
//   emu::Regs in;
//   in.eax = 0x5200;
//   emu::CallResult r = m.client().call_interrupt(0x52, in);
//   // r.ok(), r.regs, r.stack_used
#pragma once
#include <cstdint>
#include <vector>

#include "emu/machine/clock.h"
#include "emu/machine/cpu.h"
#include "emu/machine/run_result.h"

namespace emu {

class Machine;

// Result of a host-made interrupt call or far call.
struct CallResult {
    StopReason reason = StopReason::Error;
    Regs regs;                // registers after the return
    uint16_t sp_before = 0;   // SP at the INT / before the arguments were pushed
    uint16_t stack_used = 0;  // deepest stack use below sp_before, in bytes
    bool ok() const { return reason == StopReason::ClientDone; }
};

class Client {
public:
    explicit Client(Machine& m) : m_(m) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The call gets all 32-bit registers from `in` except CS:IP; SS:SP is
    // the client stack unless in.ss is nonzero. The upper half of in.esp is
    // kept. A program that is suspended (waiting for a key, or out of
    // budget) gets its registers back after the call.
    CallResult call_interrupt(uint8_t n, const Regs& in, Limits limits = {});
    // Far call with 16-bit words pushed in the order given (first pushed first).
    CallResult far_call(uint16_t seg, uint16_t off, const std::vector<uint16_t>& args, const Regs& in,
                        Limits limits = {});
    uint16_t seg();  // the client block
    static constexpr uint16_t kStackTop = 0x0FFE;

private:
    CallResult call(const Regs& in, uint16_t cs, uint16_t ip, const std::vector<uint16_t>& args, Limits limits);
    Regs entry_regs(const Regs& in) const;
    uint16_t push_frame(const Regs& r, uint16_t cs, uint16_t ip, const std::vector<uint16_t>& args);
    void lay_guard(uint16_t sp);
    uint16_t stack_used(uint16_t sp_before) const;

    Machine& m_;
    uint16_t seg_ = 0;
};

}  // namespace emu
