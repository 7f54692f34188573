#include "emu/dos/loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace emu {

namespace {

uint16_t word(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

bool has_signature(const std::vector<uint8_t>& f) {
    return f.size() >= 2 && ((f[0] == 'M' && f[1] == 'Z') || (f[0] == 'Z' && f[1] == 'M'));
}

int invalid(std::string* why, const char* text) {
    if (why)
        *why = text;
    return 11;
}

// MZ header fields (offsets in the file).
constexpr size_t kLastPageBytes = 0x02, kPages = 0x04, kRelocCount = 0x06, kHeaderParas = 0x08, kMinAlloc = 0x0A,
                 kMaxAlloc = 0x0C, kSs = 0x0E, kSp = 0x10, kIp = 0x14, kCs = 0x16, kRelocTable = 0x18,
                 kFixedHeader = 0x1C;

// The load module's bounds in the file: from the end of the header to the
// end the page count gives, of which DOS loads what is there.
int load_module(const std::vector<uint8_t>& f, uint32_t* start, uint32_t* end, std::string* why) {
    if (f.size() < kFixedHeader)
        return invalid(why, "an MZ header cut short");
    uint16_t last = word(f, kLastPageBytes), pages = word(f, kPages), header = word(f, kHeaderParas);
    if (pages == 0 || last > 511)
        return invalid(why, "an MZ header with a bad file size");
    uint32_t size = uint32_t(pages) * 512 - (last ? 512 - last : 0);
    *start = uint32_t(header) * 16;
    if (*start < kFixedHeader || size < *start)
        return invalid(why, "an MZ header with a bad header size");
    // DOS loads what is there of a load module cut short in its last page.
    if (size > f.size() + 511)
        return invalid(why, "an MZ file shorter than its header says");
    *end = std::min<uint32_t>(size, uint32_t(f.size()));
    // A header that runs past the end of the file leaves no load module:
    // DOS reads nothing into memory and starts the program all the same.
    *start = std::min(*start, *end);
    return 0;
}

// The segment:offset words of the relocation table.
std::vector<uint32_t> relocations(const std::vector<uint8_t>& f) {
    std::vector<uint32_t> out;
    uint16_t table = word(f, kRelocTable), count = word(f, kRelocCount);
    for (uint32_t i = 0; i < count; i++) {
        size_t at = table + i * 4u;
        out.push_back(uint32_t(word(f, at + 2)) << 16 | word(f, at));
    }
    return out;
}

}  // namespace

int parse_program(const std::vector<uint8_t>& f, ProgramImage* out, std::string* why) {
    if (!has_signature(f)) {
        if (f.size() > kMaxComBytes)
            return invalid(why, "a .COM image of more than 65,280 bytes");
        out->exe = false;
        out->image = f;
        return 0;
    }
    uint32_t start = 0, end = 0;
    if (int err = load_module(f, &start, &end, why))
        return err;
    uint16_t nrelocs = word(f, kRelocCount);
    if (nrelocs && uint32_t(word(f, kRelocTable)) + nrelocs * 4u > f.size())
        return invalid(why, "an MZ relocation table beyond the end of the file");
    out->exe = true;
    out->image.assign(f.begin() + start, f.begin() + end);
    out->min_alloc = word(f, kMinAlloc);
    out->max_alloc = word(f, kMaxAlloc);
    out->ss = word(f, kSs);
    out->sp = word(f, kSp);
    out->ip = word(f, kIp);
    out->cs = word(f, kCs);
    out->relocations = relocations(f);
    return 0;
}

ProgramKind kind_by_name(const std::string& name) {
    size_t slash = name.find_last_of("\\/:");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.rfind('.');
    std::string ext;
    for (char c : dot == std::string::npos ? std::string() : base.substr(dot + 1))
        ext.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
    if (ext == "COM")
        return ProgramKind::Com;
    if (ext == "EXE")
        return ProgramKind::Exe;
    if (ext == "BAT")
        return ProgramKind::Batch;
    return ProgramKind::Other;
}

std::string check_program(const std::string& name, const std::vector<uint8_t>& file) {
    ProgramKind kind = kind_by_name(name);
    if (kind != ProgramKind::Com && kind != ProgramKind::Exe)
        return "only .COM, .EXE and .BAT files run";
    if (file.empty())
        return "an empty file";
    if (kind == ProgramKind::Exe && !has_signature(file))
        return "an .EXE file without an MZ header";
    ProgramImage img;
    std::string why;
    if (parse_program(file, &img, &why))
        return why;
    return "";
}

bool read_program_file(const std::string& path, std::vector<uint8_t>* bytes) {
    struct stat st;
    std::ifstream in(path, std::ios::binary);
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !in)
        return false;
    char head[2] = {0, 0};
    in.read(head, 2);
    bytes->assign(head, head + in.gcount());
    size_t most = has_signature(*bytes) ? kMaxExeReadBytes : kMaxComBytes + 1;
    size_t want = size_t(std::min<uint64_t>(uint64_t(st.st_size), most));
    if (want > bytes->size()) {
        size_t had = bytes->size();
        bytes->resize(want);
        in.read(reinterpret_cast<char*>(bytes->data() + had), std::streamsize(want - had));
        bytes->resize(had + size_t(in.gcount()));
    }
    return !in.bad();
}

}  // namespace emu
