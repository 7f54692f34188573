// Builds small MZ executables around an image for the loader tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MzSpec {
    std::string image;
    std::vector<std::pair<uint16_t, uint16_t>> relocations;  // segment, offset in the image
    uint16_t min_alloc = 0, max_alloc = 0xFFFF;
    uint16_t ss = 0, sp = 0x100, cs = 0, ip = 0;
};

inline std::string make_mz(const MzSpec& s) {
    const uint16_t header_paras = uint16_t((0x1C + 4 * s.relocations.size() + 15) / 16);
    std::string h(header_paras * 16, '\0');
    size_t total = h.size() + s.image.size();
    auto put = [&](size_t at, uint16_t v) {
        h[at] = char(v);
        h[at + 1] = char(v >> 8);
    };
    h[0] = 'M';
    h[1] = 'Z';
    put(2, uint16_t(total % 512));
    put(4, uint16_t((total + 511) / 512));
    put(6, uint16_t(s.relocations.size()));
    put(8, header_paras);
    put(0x0A, s.min_alloc);
    put(0x0C, s.max_alloc);
    put(0x0E, s.ss);
    put(0x10, s.sp);
    put(0x14, s.ip);
    put(0x16, s.cs);
    put(0x18, 0x1C);
    for (size_t i = 0; i < s.relocations.size(); i++) {
        put(0x1C + 4 * i, s.relocations[i].second);
        put(0x1E + 4 * i, s.relocations[i].first);
    }
    return h + s.image;
}
