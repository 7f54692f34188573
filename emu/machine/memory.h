// The PC's first megabyte (plus the 64 KiB above it that segment FFFFh
// reaches). Reads go straight to the host buffer; writes go through Unicorn
// so that translated code over the written bytes is thrown away.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

struct uc_struct;

namespace emu {

constexpr uint32_t kMemorySize = 0x110000;

inline uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

class Memory {
public:
    Memory(uc_struct* uc, uint8_t* host) : uc_(uc), p_(host) {}
    // The engine changed (Machine::renew_engine): the same memory in it.
    void rebind(uc_struct* uc) { uc_ = uc; }

    uint8_t rb(uint32_t a) const { return p_[a % kMemorySize]; }
    uint16_t rw(uint32_t a) const { return uint16_t(rb(a) | rb(a + 1) << 8); }
    uint32_t rd(uint32_t a) const { return rw(a) | uint32_t(rw(a + 2)) << 16; }
    void read(uint32_t a, void* dst, size_t n) const;
    std::string read_asciiz(uint32_t a, size_t max = 128) const;

    void wb(uint32_t a, uint8_t v) { write(a, &v, 1); }
    void ww(uint32_t a, uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        write(a, b, 2);
    }
    void wd(uint32_t a, uint32_t v) {
        ww(a, uint16_t(v));
        ww(a + 2, uint16_t(v >> 16));
    }
    void write(uint32_t a, const void* src, size_t n);
    void fill(uint32_t a, uint8_t v, size_t n);

    // Far pointer stored as offset then segment.
    uint32_t far_linear(uint32_t a) const { return linear(rw(a + 2), rw(a)); }
    // Interrupt vector n of the table at 0000h: segment:offset.
    uint32_t vector(uint8_t n) const { return rd(n * 4u); }
    void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
        ww(n * 4u, off);
        ww(n * 4u + 2, seg);
    }
    const uint8_t* host() const { return p_; }

private:
    uc_struct* uc_;
    uint8_t* p_;
};

}  // namespace emu
