#include "emu/machine/memory.h"

#include <unicorn/unicorn.h>

#include <cstring>
#include <vector>

namespace emu {

void Memory::read(uint32_t a, void* dst, size_t n) const {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; i++)
        d[i] = rb(uint32_t(a + i));
}

std::string Memory::read_asciiz(uint32_t a, size_t max) const {
    std::string s;
    for (size_t i = 0; i < max; i++) {
        uint8_t c = rb(uint32_t(a + i));
        if (!c)
            break;
        s.push_back(char(c));
    }
    return s;
}

void Memory::write(uint32_t a, const void* src, size_t n) {
    if (n == 0)
        return;
    if (a + n <= kMemorySize) {
        // Bytes that stay as they are keep their translated code: each
        // translation dropped and made again takes Unicorn's code buffer
        // further (it is reused only when full, up to a gigabyte), so the
        // host's many calls through one ROM stub must not drop it each time.
        if (std::memcmp(p_ + a, src, n) == 0)
            return;
        uc_mem_write(uc_, a, src, n);
        // Unicorn keeps translated code over host writes: drop it.
        uc_ctl_remove_cache(uc_, a, a + n);
        return;
    }
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; i++)
        write((a + i) % kMemorySize, s + i, 1);
}

void Memory::fill(uint32_t a, uint8_t v, size_t n) {
    std::vector<uint8_t> buf(n, v);
    write(a, buf.data(), n);
}

}  // namespace emu
