#include "loader.h"

namespace emu {

namespace {
uint16_t word(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }
}  // namespace

int parse_program(const std::vector<uint8_t>& f, ProgramImage* out) {
    bool mz = f.size() >= 0x1C && ((f[0] == 'M' && f[1] == 'Z') || (f[0] == 'Z' && f[1] == 'M'));
    if (!mz) {
        if (f.size() > 0xFF00) return 11;  // a .COM file must fit its segment with the PSP
        out->exe = false;
        out->image = f;
        return 0;
    }
    uint16_t last = word(f, 2), pages = word(f, 4), nrelocs = word(f, 6), header = word(f, 8);
    uint32_t size = uint32_t(pages) * 512 - (last ? 512 - last : 0);
    uint32_t start = uint32_t(header) * 16;
    if (pages == 0 || size < start || size > f.size() + 511) return 11;
    if (size > f.size()) size = uint32_t(f.size());
    out->exe = true;
    out->image.assign(f.begin() + start, f.begin() + size);
    out->min_alloc = word(f, 0x0A);
    out->max_alloc = word(f, 0x0C);
    out->ss = word(f, 0x0E);
    out->sp = word(f, 0x10);
    out->ip = word(f, 0x14);
    out->cs = word(f, 0x16);
    uint16_t table = word(f, 0x18);
    for (uint32_t i = 0; i < nrelocs; i++) {
        size_t at = table + i * 4u;
        if (at + 4 > f.size()) return 11;
        out->relocations.push_back(uint32_t(word(f, at + 2)) << 16 | word(f, at));
    }
    return 0;
}

}  // namespace emu
