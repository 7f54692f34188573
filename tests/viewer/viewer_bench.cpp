// kepview's size and memory: the bytes of KEPVIEW.EXE, the paragraphs DOS
// gives it according to its MZ header, and the size of its memory block
// measured in DOSBox while it waits at the start prompt.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/dosbox/dosbox_backend.h"

int main() {
    std::ifstream in(KEPVIEW_EXE, std::ios::binary);
    std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (exe.size() < 32 || exe[0] != 'M' || exe[1] != 'Z') {
        std::fprintf(stderr, "%s: not an MZ executable\n", KEPVIEW_EXE);
        return 1;
    }
    auto word = [&](int at) { return (unsigned)(exe[at] | exe[at + 1] << 8); };
    unsigned last = word(2), pages = word(4), header = word(8) * 16;
    unsigned min_extra = word(10), max_extra = word(12);
    unsigned file_bytes = (last ? pages - 1 : pages) * 512 + last;
    unsigned image = file_bytes - header;
    // DOS loads the image behind a 256-byte PSP and adds the extra paragraphs.
    unsigned header_paragraphs = (image + 15) / 16 + 16 + min_extra;

    std::printf("KEPVIEW.EXE size: %zu bytes\n", exe.size());
    std::printf("KEPVIEW.EXE load image: %u bytes; extra allocation: %u paragraphs (min = max = %s)\n", image,
                min_extra, min_extra == max_extra ? "yes" : "no");
    std::printf("KEPVIEW.EXE resident memory (MZ header): %u paragraphs (%u bytes, PSP included)\n", header_paragraphs,
                header_paragraphs * 16);

    auto dosbox = dosbox_test::make_dosbox_backend({{"KEPVIEW.EXE", KEPVIEW_EXE}}, KEYFEED_EXE);
    dosbox_test::RunSetup setup;
    setup.keys = " 011B";
    dosbox_test::RunResult r = dosbox->run(setup);
    if (r.finished && !r.shots.empty())
        std::printf("KEPVIEW.EXE resident memory (DOSBox, memory block at the prompt; DOSBox loads whole "
                    "512-byte pages): %u paragraphs\n",
                    r.shots[0].program_paragraphs);
    else
        std::printf("KEPVIEW.EXE resident memory (DOSBox): not measured\n%s\n", r.log.c_str());
    return 0;
}
