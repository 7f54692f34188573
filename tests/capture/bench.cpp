// KEPCAP's figures: the executable's size and what stays resident after an
// installation on the emulated PC, against the layout in the link map. Not
// a test: it prints.
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "emu/machine/machine.h"
#include "tests/common/link_map.h"

int main() {
    struct stat st;
    if (stat(KEPCAP_EXE, &st) != 0) {
        std::perror(KEPCAP_EXE);
        return 1;
    }
    common_test::LinkMap map(std::string(KEPCAP_EXE) + ".map");
    std::printf("KEPCAP.EXE                          %6ld bytes\n", (long)st.st_size);

    emu::Machine m;
    emu::Limits limits;
    limits.max_time = 10 * emu::kPicosPerSecond;
    emu::RunResult r = m.run(KEPCAP_EXE, "", limits);
    if (r.exit_type != 3) {
        std::printf("installation failed: %s%s\n", r.out.c_str(), r.error.c_str());
        return 1;
    }
    unsigned resident = 0, others = 0;
    uint16_t psp = 0;
    for (const emu::McbInfo& b : m.dos().mcb_chain())
        if (b.owner == b.seg + 1 && b.name == "KEPCAP") {
            psp = b.owner;
            resident = b.size * 16u;
        }
    for (const emu::McbInfo& b : m.dos().mcb_chain())
        if (psp && b.owner == psp && b.seg + 1 != psp)
            others += b.size * 16u;
    unsigned code = map["__resident_image_end"];
    unsigned stack = map["__resident_stack_top"] - map["CaptureBuffer"] - 4000;
    std::printf("resident block (PSP included)       %6u bytes (%u paragraphs)\n", resident, resident / 16);
    std::printf("  PSP                                 %4u bytes\n", 256u);
    std::printf("  code and data                       %4u bytes\n", code);
    std::printf("  screen buffer                       %4u bytes\n", 4000u);
    std::printf("  stack                               %4u bytes\n", stack);
    std::printf("other blocks kept (environment)     %6u bytes\n", others);
    return 0;
}
