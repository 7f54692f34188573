#include "dosrun/leak_report.h"

#include <cstdio>
#include <string>

namespace dosrun {

namespace {

bool same_block(const McbInfo& a, const McbInfo& b) { return a.seg == b.seg && a.owner == b.owner && a.size == b.size; }

// "memory block 0C41h, 4512 bytes, owner PGX21, PSP 0C41h"; a name that is
// not text (an environment block's) is left out.
std::string describe_block(const McbInfo& b) {
    std::string name = b.name;
    for (char c : b.name)
        if (c < 0x21 || c > 0x7E)
            name.clear();
    char text[96];
    std::snprintf(text, sizeof text, "memory block %04Xh, %u bytes, owner %s%sPSP %04Xh", unsigned(b.seg + 1),
                  unsigned(b.size) * 16, name.c_str(), name.empty() ? "" : ", ", unsigned(b.owner));
    return text;
}

}  // namespace

Resident resident_state(const Machine& m) {
    Resident r;
    for (int n = 0; n < 256; n++)
        r.vectors.push_back(m.mem().vector(uint8_t(n)));
    for (const McbInfo& b : m.dos().mcb_chain())
        if (b.owner)
            r.used.push_back(b);
    return r;
}

void report_leaks(const Resident& start, const Resident& end) {
    int vectors = 0, blocks = 0;
    for (int n = 0; n < 256; n++) {
        uint32_t a = start.vectors[n], b = end.vectors[n];
        if (a == b)
            continue;
        std::fprintf(stderr, "dosrun: vector %02Xh is %04X:%04X, was %04X:%04X\n", n, b >> 16, b & 0xFFFF, a >> 16,
                     a & 0xFFFF);
        vectors++;
    }
    auto missing = [](const McbInfo& b, const std::vector<McbInfo>& in) {
        for (const McbInfo& x : in)
            if (same_block(b, x))
                return false;
        return true;
    };
    for (const McbInfo& b : end.used)
        if (missing(b, start.used)) {
            std::fprintf(stderr, "dosrun: %s still allocated\n", describe_block(b).c_str());
            blocks++;
        }
    for (const McbInfo& b : start.used)
        if (missing(b, end.used)) {
            std::fprintf(stderr, "dosrun: %s no longer allocated\n", describe_block(b).c_str());
            blocks++;
        }
    if (vectors + blocks == 0)
        std::fprintf(stderr, "dosrun: vectors and memory as at the start\n");
    else
        std::fprintf(stderr, "dosrun: %d vector%s and %d memory block%s not as at the start\n", vectors,
                     vectors == 1 ? "" : "s", blocks, blocks == 1 ? "" : "s");
}

}  // namespace dosrun
