// Executable images as DOS loads them: MZ (with header, relocations and the
// minimum/maximum extra allocation) and flat .COM files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct ProgramImage {
    bool exe = false;
    std::vector<uint8_t> image;  // the load module (for .COM: the whole file)
    uint16_t min_alloc = 0, max_alloc = 0xFFFF;  // paragraphs beyond the image
    uint16_t ss = 0, sp = 0, cs = 0, ip = 0;     // relative to the load segment
    std::vector<uint32_t> relocations;           // segment:offset, relative
    uint16_t image_paras() const { return uint16_t((image.size() + 15) / 16); }
};

// Returns 0 or a DOS error (11: invalid format).
int parse_program(const std::vector<uint8_t>& file, ProgramImage* out);

}  // namespace emu
