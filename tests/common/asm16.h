// A few real-mode instruction encoders with labels, enough to write the
// small .COM test programs, and the hooks tests put into a PC's memory,
// in place.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace asm16 {

enum R16 { AX, CX, DX, BX, SP, BP, SI, DI };
enum R8 { AL, CL, DL, BL, AH, CH, DH, BH };

class Asm {
public:
    explicit Asm(uint16_t org = 0x100) : org_(org) {}

    Asm& db(std::initializer_list<uint8_t> b) {
        for (uint8_t v : b)
            code_.push_back(v);
        return *this;
    }
    Asm& dw(uint16_t v) { return db({uint8_t(v), uint8_t(v >> 8)}); }
    Asm& str(const std::string& s) {
        for (char c : s)
            code_.push_back(uint8_t(c));
        return *this;
    }
    Asm& label(const std::string& name) {
        labels_[name] = here();
        return *this;
    }
    uint16_t here() const { return uint16_t(org_ + code_.size()); }

    Asm& mov(R16 r, uint16_t v) {
        db({uint8_t(0xB8 + r)});
        return dw(v);
    }
    Asm& mov(R8 r, uint8_t v) { return db({uint8_t(0xB0 + r), v}); }
    // mov r16, offset of a label
    Asm& mov_label(R16 r, const std::string& l) {
        db({uint8_t(0xB8 + r)});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    Asm& mov_rr(R16 dst, R16 src) { return db({0x89, uint8_t(0xC0 | src << 3 | dst)}); }
    Asm& mov_ds_ax() { return db({0x8E, 0xD8}); }
    Asm& mov_es_ax() { return db({0x8E, 0xC0}); }
    Asm& mov_ss_ax() { return db({0x8E, 0xD0}); }
    Asm& mov_ax_es() { return db({0x8C, 0xC0}); }
    Asm& mov_ax_cs() { return db({0x8C, 0xC8}); }
    Asm& push(R16 r) { return db({uint8_t(0x50 + r)}); }
    Asm& pop(R16 r) { return db({uint8_t(0x58 + r)}); }
    Asm& inc(R16 r) { return db({uint8_t(0x40 + r)}); }
    Asm& dec(R16 r) { return db({uint8_t(0x48 + r)}); }
    Asm& intr(uint8_t n) { return db({0xCD, n}); }
    Asm& iret() { return db({0xCF}); }
    Asm& ret() { return db({0xC3}); }
    Asm& retf() { return db({0xCB}); }
    Asm& retf(uint16_t n) {
        db({0xCA});
        return dw(n);
    }
    Asm& cli() { return db({0xFA}); }
    Asm& sti() { return db({0xFB}); }
    Asm& stc() { return db({0xF9}); }
    Asm& clc() { return db({0xF8}); }
    Asm& nop() { return db({0x90}); }
    Asm& hlt() { return db({0xF4}); }
    // mov [label], r16 / mov r16, [label] (DS-relative)
    Asm& store(const std::string& l, R16 r) {
        if (r == AX)
            db({0xA3});
        else
            db({0x89, uint8_t(0x06 | r << 3)});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    Asm& load(R16 r, const std::string& l) {
        if (r == AX)
            db({0xA1});
        else
            db({0x8B, uint8_t(0x06 | r << 3)});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    // mov r8, [label]
    Asm& load(R8 r, const std::string& l) {
        if (r == AL)
            db({0xA0});
        else
            db({0x8A, uint8_t(0x06 | r << 3)});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    // jmp far [label] / call far [label] through a stored far pointer
    Asm& jmp_far_mem(const std::string& l) {
        db({0xFF, 0x2E});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    Asm& call_far_mem(const std::string& l) {
        db({0xFF, 0x1E});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    // mov [bx+label], r16
    Asm& store_bx(const std::string& l, R16 r) {
        db({0x89, uint8_t(0x87 | r << 3)});
        fix16_.push_back({code_.size(), l});
        return dw(0);
    }
    // CS: segment override for the next instruction
    Asm& cs() { return db({0x2E}); }
    // jmp far seg:off, the target as a vector holds it (segment high)
    Asm& jmp_far(uint32_t target) {
        db({0xEA});
        dw(uint16_t(target));
        return dw(uint16_t(target >> 16));
    }
    Asm& pushf() { return db({0x9C}); }
    Asm& call_far_mem_chain(const std::string& l) {
        pushf();
        return call_far_mem(l);
    }

    // Short jumps: op is the opcode (EBh jmp, 72h jc, 73h jnc, 74h jz, 75h jnz, E2h loop).
    Asm& jshort(uint8_t op, const std::string& l) {
        db({op});
        fix8_.push_back({code_.size(), l});
        return db({0});
    }
    Asm& jmp(const std::string& l) { return jshort(0xEB, l); }
    Asm& jc(const std::string& l) { return jshort(0x72, l); }
    Asm& jnc(const std::string& l) { return jshort(0x73, l); }
    Asm& jz(const std::string& l) { return jshort(0x74, l); }
    Asm& jnz(const std::string& l) { return jshort(0x75, l); }
    Asm& loop(const std::string& l) { return jshort(0xE2, l); }
    Asm& call(const std::string& l) {
        db({0xE8});
        fixrel16_.push_back({code_.size(), l});
        return dw(0);
    }

    std::string bytes() const {
        std::vector<uint8_t> c = code_;
        for (auto& f : fix16_) {
            uint16_t v = labels_.at(f.second);
            c[f.first] = uint8_t(v);
            c[f.first + 1] = uint8_t(v >> 8);
        }
        for (auto& f : fix8_) {
            int rel = int(labels_.at(f.second)) - int(org_ + f.first + 1);
            c[f.first] = uint8_t(int8_t(rel));
        }
        for (auto& f : fixrel16_) {
            int rel = int(labels_.at(f.second)) - int(org_ + f.first + 2);
            c[f.first] = uint8_t(rel);
            c[f.first + 1] = uint8_t(rel >> 8);
        }
        return std::string(c.begin(), c.end());
    }
    std::vector<uint8_t> image() const {
        std::string b = bytes();
        return std::vector<uint8_t>(b.begin(), b.end());
    }
    uint16_t addr(const std::string& l) const { return labels_.at(l); }

private:
    uint16_t org_;
    std::vector<uint8_t> code_;
    std::map<std::string, uint16_t> labels_;
    std::vector<std::pair<size_t, std::string>> fix16_, fix8_, fixrel16_;
};

// mov ah, fn ; int 21h
inline Asm& dos(Asm& a, uint8_t fn) { return a.mov(AH, fn).intr(0x21); }
inline Asm& exit(Asm& a, uint8_t code) { return a.mov(AX, uint16_t(0x4C00 | code)).intr(0x21); }

}  // namespace asm16
