// Register access and real-mode interrupt entry on top of Unicorn.
#pragma once
#include <cstdint>

#include "emu/machine/memory.h"

struct uc_struct;

namespace emu {

constexpr uint32_t kFlagCF = 0x0001;
constexpr uint32_t kFlagZF = 0x0040;
constexpr uint32_t kFlagTF = 0x0100;
constexpr uint32_t kFlagIF = 0x0200;

// The full register file a real-mode program sees.
struct Regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
    uint32_t eip = 0, eflags = 0x0202;
    uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;

    uint16_t ax() const { return uint16_t(eax); }
    uint16_t bx() const { return uint16_t(ebx); }
    uint16_t cx() const { return uint16_t(ecx); }
    uint16_t dx() const { return uint16_t(edx); }
    uint16_t si() const { return uint16_t(esi); }
    uint16_t di() const { return uint16_t(edi); }
    uint16_t bp() const { return uint16_t(ebp); }
    uint16_t sp() const { return uint16_t(esp); }
    uint8_t al() const { return uint8_t(eax); }
    uint8_t ah() const { return uint8_t(eax >> 8); }
    uint8_t bl() const { return uint8_t(ebx); }
    uint8_t bh() const { return uint8_t(ebx >> 8); }
    uint8_t cl() const { return uint8_t(ecx); }
    uint8_t ch() const { return uint8_t(ecx >> 8); }
    uint8_t dl() const { return uint8_t(edx); }
    uint8_t dh() const { return uint8_t(edx >> 8); }
    bool cf() const { return eflags & kFlagCF; }
    bool zf() const { return eflags & kFlagZF; }

    static void set16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
    static void setlo(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
    static void sethi(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | uint32_t(v) << 8; }
};

class Cpu {
public:
    Cpu(uc_struct* uc, Memory& mem) : uc_(uc), mem_(mem) {}
    // The engine changed (Machine::renew_engine): the registers are in it.
    void rebind(uc_struct* uc) { uc_ = uc; }

    Regs regs() const;
    void set_regs(const Regs& r);

    uint16_t r16(int reg) const;
    uint32_t r32(int reg) const;
    void w16(int reg, uint16_t v);
    void w32(int reg, uint32_t v);

    uint16_t cs() const;
    uint16_t ip() const;
    uint16_t ss() const;
    uint16_t sp() const;
    uint32_t eflags() const;
    void set_eflags(uint32_t f);
    void set_cs_ip(uint16_t cs, uint16_t ip);
    void set_ss_sp(uint16_t ss, uint16_t sp);

    void push16(uint16_t v);
    uint16_t pop16();

    // Real-mode interrupt entry as the processor makes it: FLAGS, CS and
    // the return IP pushed; IF and TF cleared; CS:IP from the vector table.
    void enter_interrupt(uint8_t n, uint16_t ret_cs, uint16_t ret_ip);

private:
    uc_struct* uc_;
    Memory& mem_;
};

}  // namespace emu
