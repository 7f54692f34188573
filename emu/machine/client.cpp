// Calls into resident code from a client context of the host's own: a
// memory block whose segment serves as the client's stack.
#include "emu/machine/machine.h"

namespace emu {

namespace {
constexpr uint16_t kClientParas = 0x100;  // 4 KiB
constexpr uint16_t kGuardFloor = 0x0100;
uint8_t guard_byte(uint16_t off) { return uint8_t(0x5A ^ (off * 0x1D)); }
}  // namespace

uint16_t Machine::client_seg() {
    if (!client_seg_)
        client_seg_ = dos_->alloc_client_block(kClientParas);
    return client_seg_;
}

CallResult Machine::client_call(const Regs& in, uint16_t cs, uint16_t ip, const std::vector<uint16_t>& args,
                                Limits limits) {
    CallResult res;
    uint16_t seg = client_seg();
    // A program may be suspended (waiting for a key, or out of budget): it
    // gets its registers back after the call.
    Regs suspended = cpu_->regs();
    Regs r = in;
    if (!in.ss) {
        r.ss = seg;
        r.esp = (in.esp & 0xFFFF0000u) | kClientStackTop;
    }
    res.sp_before = r.sp();
    // A guard pattern below the stack shows afterwards how deep it went.
    bool guarded = r.ss == seg;
    if (guarded) {
        std::vector<uint8_t> g(r.sp() - kGuardFloor);
        for (size_t i = 0; i < g.size(); i++)
            g[i] = guard_byte(uint16_t(kGuardFloor + i));
        mem_->write(linear(seg, kGuardFloor), g.data(), g.size());
    }
    uint16_t sp = r.sp();
    for (uint16_t a : args) {
        sp = uint16_t(sp - 2);
        mem_->ww(linear(r.ss, sp), a);
    }
    if (!args.empty() || cs != kRomSeg || ip != rom_.layout().client_int) {
        sp = uint16_t(sp - 4);
        mem_->ww(linear(r.ss, sp), rom_.layout().client_done);
        mem_->ww(linear(r.ss, sp + 2), kRomSeg);
    }
    Regs::set16(r.esp, sp);
    r.cs = cs;
    r.eip = ip;
    cpu_->set_regs(r);
    res.reason = execute(limits);
    res.regs = cpu_->regs();
    cpu_->set_regs(suspended);
    if (guarded) {
        uint16_t lowest = res.sp_before;
        for (uint16_t off = kGuardFloor; off < res.sp_before; off++) {
            if (mem_->rb(linear(seg, off)) != guard_byte(off)) {
                lowest = off;
                break;
            }
        }
        res.stack_used = uint16_t(res.sp_before - lowest);
    }
    return res;
}

CallResult Machine::call_interrupt(uint8_t n, const Regs& in, Limits limits) {
    mem_->wb(kRomBase + rom_.layout().client_int + 1, n);
    return client_call(in, kRomSeg, rom_.layout().client_int, {}, limits);
}

CallResult Machine::far_call(uint16_t seg, uint16_t off, const std::vector<uint16_t>& args, const Regs& in,
                             Limits limits) {
    return client_call(in, seg, off, args, limits);
}

}  // namespace emu
