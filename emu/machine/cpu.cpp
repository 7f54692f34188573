#include "emu/machine/cpu.h"

#include <unicorn/unicorn.h>

namespace emu {

namespace {
const int kRegIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX,    UC_X86_REG_ECX, UC_X86_REG_EDX,
                       UC_X86_REG_ESI, UC_X86_REG_EDI,    UC_X86_REG_EBP, UC_X86_REG_ESP,
                       UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
                       UC_X86_REG_ES,  UC_X86_REG_FS,     UC_X86_REG_GS,  UC_X86_REG_SS};
constexpr int kRegCount = sizeof(kRegIds) / sizeof(kRegIds[0]);
}  // namespace

Regs Cpu::regs() const {
    uint64_t v[kRegCount] = {};
    void* ptrs[kRegCount];
    for (int i = 0; i < kRegCount; i++)
        ptrs[i] = &v[i];
    uc_reg_read_batch(uc_, const_cast<int*>(kRegIds), ptrs, kRegCount);
    Regs r;
    r.eax = uint32_t(v[0]);
    r.ebx = uint32_t(v[1]);
    r.ecx = uint32_t(v[2]);
    r.edx = uint32_t(v[3]);
    r.esi = uint32_t(v[4]);
    r.edi = uint32_t(v[5]);
    r.ebp = uint32_t(v[6]);
    r.esp = uint32_t(v[7]);
    r.eip = uint32_t(v[8]);
    r.eflags = uint32_t(v[9]);
    r.cs = uint16_t(v[10]);
    r.ds = uint16_t(v[11]);
    r.es = uint16_t(v[12]);
    r.fs = uint16_t(v[13]);
    r.gs = uint16_t(v[14]);
    r.ss = uint16_t(v[15]);
    return r;
}

void Cpu::set_regs(const Regs& r) {
    // Segments first: in real mode writing a segment register reloads its base.
    w16(UC_X86_REG_CS, r.cs);
    w16(UC_X86_REG_DS, r.ds);
    w16(UC_X86_REG_ES, r.es);
    w16(UC_X86_REG_FS, r.fs);
    w16(UC_X86_REG_GS, r.gs);
    w16(UC_X86_REG_SS, r.ss);
    w32(UC_X86_REG_EAX, r.eax);
    w32(UC_X86_REG_EBX, r.ebx);
    w32(UC_X86_REG_ECX, r.ecx);
    w32(UC_X86_REG_EDX, r.edx);
    w32(UC_X86_REG_ESI, r.esi);
    w32(UC_X86_REG_EDI, r.edi);
    w32(UC_X86_REG_EBP, r.ebp);
    w32(UC_X86_REG_ESP, r.esp);
    w32(UC_X86_REG_EFLAGS, r.eflags);
    w32(UC_X86_REG_EIP, r.eip);
}

uint16_t Cpu::r16(int reg) const {
    uint64_t v = 0;
    uc_reg_read(uc_, reg, &v);
    return uint16_t(v);
}
uint32_t Cpu::r32(int reg) const {
    uint64_t v = 0;
    uc_reg_read(uc_, reg, &v);
    return uint32_t(v);
}
void Cpu::w16(int reg, uint16_t v) {
    uint64_t x = v;
    uc_reg_write(uc_, reg, &x);
}
void Cpu::w32(int reg, uint32_t v) {
    uint64_t x = v;
    uc_reg_write(uc_, reg, &x);
}

uint16_t Cpu::cs() const { return r16(UC_X86_REG_CS); }
uint16_t Cpu::ip() const { return r16(UC_X86_REG_IP); }
uint16_t Cpu::ss() const { return r16(UC_X86_REG_SS); }
uint16_t Cpu::sp() const { return r16(UC_X86_REG_SP); }
uint32_t Cpu::eflags() const { return r32(UC_X86_REG_EFLAGS); }
void Cpu::set_eflags(uint32_t f) { w32(UC_X86_REG_EFLAGS, f); }
void Cpu::set_cs_ip(uint16_t cs, uint16_t ip) {
    w16(UC_X86_REG_CS, cs);
    w32(UC_X86_REG_EIP, ip);
}
void Cpu::set_ss_sp(uint16_t ss, uint16_t sp) {
    w16(UC_X86_REG_SS, ss);
    w16(UC_X86_REG_SP, sp);
}

void Cpu::push16(uint16_t v) {
    uint16_t sp = uint16_t(this->sp() - 2);
    w16(UC_X86_REG_SP, sp);
    mem_.ww(linear(ss(), sp), v);
}

uint16_t Cpu::pop16() {
    uint16_t sp = this->sp();
    uint16_t v = mem_.rw(linear(ss(), sp));
    w16(UC_X86_REG_SP, uint16_t(sp + 2));
    return v;
}

void Cpu::enter_interrupt(uint8_t n, uint16_t ret_cs, uint16_t ret_ip) {
    uint32_t fl = eflags();
    push16(uint16_t(fl));
    push16(ret_cs);
    push16(ret_ip);
    set_eflags(fl & ~(kFlagIF | kFlagTF));
    set_cs_ip(mem_.rw(n * 4u + 2), mem_.rw(n * 4u));
}

}  // namespace emu
