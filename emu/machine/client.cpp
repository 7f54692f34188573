// Calls into resident code from a client context of the host's own: a
// memory block whose segment serves as the client's stack.
#include "emu/machine/client.h"

#include "emu/machine/machine.h"

namespace emu {

namespace {
constexpr uint16_t kClientParas = 0x100;  // 4 KiB
constexpr uint16_t kGuardFloor = 0x0100;
uint8_t guard_byte(uint16_t off) { return uint8_t(0x5A ^ (off * 0x1D)); }
}  // namespace

uint16_t Client::seg() {
    if (!seg_)
        seg_ = m_.dos().alloc_client_block(kClientParas);
    return seg_;
}

CallResult Client::call_interrupt(uint8_t n, const Regs& in, Limits limits) {
    const RomLayout& rom = m_.rom();
    m_.mem().wb(kRomBase + rom.client_int + 1, n);
    return call(in, kRomSeg, rom.client_int, {}, limits);
}

CallResult Client::far_call(uint16_t seg, uint16_t off, const std::vector<uint16_t>& args, const Regs& in,
                            Limits limits) {
    return call(in, seg, off, args, limits);
}

CallResult Client::call(const Regs& in, uint16_t cs, uint16_t ip, const std::vector<uint16_t>& args, Limits limits) {
    uint16_t client = seg();
    Cpu& cpu = m_.cpu();
    Regs suspended = cpu.regs();
    Regs r = entry_regs(in);
    CallResult res;
    res.sp_before = r.sp();
    bool guarded = r.ss == client;
    if (guarded)
        lay_guard(r.sp());
    Regs::set16(r.esp, push_frame(r, cs, ip, args));
    r.cs = cs;
    r.eip = ip;
    cpu.set_regs(r);
    res.reason = m_.execute(limits);
    res.regs = cpu.regs();
    cpu.set_regs(suspended);
    if (guarded)
        res.stack_used = stack_used(res.sp_before);
    return res;
}

// The caller's registers, on the client stack unless they bring their own.
Regs Client::entry_regs(const Regs& in) const {
    Regs r = in;
    if (!in.ss) {
        r.ss = seg_;
        r.esp = (in.esp & 0xFFFF0000u) | kStackTop;
    }
    return r;
}

// Pushes the arguments and, unless the ROM's own INT stub returns by
// itself, a far return address into the ROM that ends the call. Returns
// the new SP.
uint16_t Client::push_frame(const Regs& r, uint16_t cs, uint16_t ip, const std::vector<uint16_t>& args) {
    Memory& mem = m_.mem();
    const RomLayout& rom = m_.rom();
    uint16_t sp = r.sp();
    for (uint16_t a : args) {
        sp = uint16_t(sp - 2);
        mem.ww(linear(r.ss, sp), a);
    }
    if (!args.empty() || cs != kRomSeg || ip != rom.client_int) {
        sp = uint16_t(sp - 4);
        mem.ww(linear(r.ss, sp), rom.client_done);
        mem.ww(linear(r.ss, sp + 2), kRomSeg);
    }
    return sp;
}

// A guard pattern below the stack, from the guard floor up to `sp`.
void Client::lay_guard(uint16_t sp) {
    std::vector<uint8_t> g(sp - kGuardFloor);
    for (size_t i = 0; i < g.size(); i++)
        g[i] = guard_byte(uint16_t(kGuardFloor + i));
    m_.mem().write(linear(seg_, kGuardFloor), g.data(), g.size());
}

// How far below `sp_before` the call wrote: the lowest guard byte changed.
uint16_t Client::stack_used(uint16_t sp_before) const {
    for (uint16_t off = kGuardFloor; off < sp_before; off++) {
        if (m_.mem().rb(linear(seg_, off)) != guard_byte(off))
            return uint16_t(sp_before - off);
    }
    return 0;
}

}  // namespace emu
