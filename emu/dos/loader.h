// Executable images as DOS loads them: MZ (with header, relocations and the
// minimum/maximum extra allocation) and flat .COM files, and the checks
// made before a program is loaded at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct ProgramImage {
    bool exe = false;
    std::vector<uint8_t> image;                  // the load module (for .COM: the whole file)
    uint16_t min_alloc = 0, max_alloc = 0xFFFF;  // paragraphs beyond the image
    uint16_t ss = 0, sp = 0, cs = 0, ip = 0;     // relative to the load segment
    std::vector<uint32_t> relocations;           // segment:offset, relative
    // Paragraphs of the load module: more than 0FFFFh for an image no
    // memory block can hold (DOS then refuses to load it).
    uint32_t image_paras() const { return uint32_t((image.size() + 15) / 16); }
};

// The largest .COM file: its segment less the 256-byte PSP.
constexpr size_t kMaxComBytes = 0xFF00;

// As DOS decides it: a file starting with the MZ (or ZM) signature is an
// executable with a header, whatever its name; anything else is a memory
// image. Returns 0 or a DOS error (11: invalid format), with the reason in
// `why` when given.
int parse_program(const std::vector<uint8_t>& file, ProgramImage* out, std::string* why = nullptr);

// The bytes of a program file that DOS could load, read without reading
// more: a file without the MZ signature up to one byte past the largest
// .COM (enough to refuse it), an MZ file up to the largest load module and
// relocation table a header can give (kMaxExeReadBytes); parse_program and
// check_program decide the same on them as on the whole file. False when
// it is not a regular file or cannot be read.
constexpr size_t kMaxExeReadBytes = 0xFFFF * 512 + 0x10000 + 0x10000 * 4;
bool read_program_file(const std::string& path, std::vector<uint8_t>* bytes);

// What a program's name says it is, by its extension, as the command
// interpreter sees it.
enum class ProgramKind { Com, Exe, Batch, Other };
ProgramKind kind_by_name(const std::string& name);

// The checks before a program named `name` is started from the command
// line: a .COM or .EXE name, a file that is not empty, an MZ header for an
// .EXE, and what parse_program checks. Returns "" when it may run, else the
// reason it is not a DOS program.
std::string check_program(const std::string& name, const std::vector<uint8_t>& file);

}  // namespace emu
