// Executables with malformed MZ headers, each field at its limits: what the
// checks say, and what the PC does when it loads one (DOS loads what the
// file holds; an image no memory block can hold is refused with error 8).
// Every row also runs; a loop over cut and mutated headers must never
// throw or stop the PC with anything but its own results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "emu/dos/loader.h"
#include "emu/machine/machine.h"
#include "mz.h"

using emu::Limits;
using emu::Machine;
namespace fs = std::filesystem;

namespace {

void put(std::string& f, size_t at, uint16_t v) {
    if (f.size() < at + 2)
        f.resize(at + 2, '\0');
    f.replace(at, 2, {char(v), char(v >> 8)});
}

// An MZ file with an image of `image` bytes of RET-free code (HLT loops)
// and its header fields as given.
std::string exe(size_t image) {
    MzSpec s;
    s.image = std::string(image, '\xF4');  // hlt
    s.min_alloc = 0;
    s.max_alloc = 0;
    return make_mz(s);
}

std::string with(std::string f, size_t at, uint16_t v) {
    put(f, at, v);
    return f;
}

struct Dir {
    Dir() {
        char tmpl[] = "/tmp/loader-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Dir() { fs::remove_all(path); }
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        return path + "/" + name;
    }
    std::string path;
};

// Loads and runs `bytes` as an .EXE for a moment of virtual time: "" when
// the program started, else why the load refused it.
std::string run(Dir& d, const std::string& bytes) {
    Machine m;
    Limits l;
    l.max_time = emu::kPicosPerSecond / 100;
    emu::RunResult r = m.run(d.file("T.EXE", bytes), "", l);
    return m.instructions() > 0 ? "" : r.error.empty() ? "refused" : r.error;
}

}  // namespace

TEST(Loader, MalformedHeadersAsDosTakesThem) {
    std::string short_header("MZ\0\0\1\0\0\0\2", 9);  // 32-byte header in a 28-byte file
    short_header.resize(28, '\0');
    std::string big = exe(16);  // an image of 1 MiB and more: the file says so and holds it
    put(big, 2, 0);
    put(big, 4, 2049);
    big.resize(2049 * 512, '\xF4');

    struct Case {
        const char* what;
        std::string file;
        const char* check;    // check_program's reason, "" for a program
        bool loads;           // the PC starts it (else: refused at the load)
        const char* refusal;  // the load's reason
    } cases[] = {
        {"a sound image", exe(64), "", true, ""},
        {"the header runs past the end of the file", short_header, "", true, ""},
        {"header size 0", with(exe(64), 8, 0), "bad header size", false, "bad executable format"},
        {"header larger than the file size it gives", with(exe(64), 8, 0xFFFF), "bad header size", false,
         "bad executable format"},
        {"no pages", with(exe(64), 4, 0), "bad file size", false, "bad executable format"},
        {"last page of 512 bytes", with(exe(64), 2, 512), "bad file size", false, "bad executable format"},
        {"last page of 511 bytes", with(exe(64), 2, 511), "", true, ""},
        {"65535 pages in a short file", with(exe(64), 4, 0xFFFF), "shorter than its header", false,
         "bad executable format"},
        {"the last page cut short", exe(600).substr(0, 532), "", true, ""},
        {"relocations past the end", with(exe(64), 6, 0xFFFF), "relocation table", false, "bad executable format"},
        {"relocation table at FFFFh", with(with(exe(64), 6, 1), 0x18, 0xFFFF), "relocation table", false,
         "bad executable format"},
        {"minimum allocation FFFFh", with(exe(64), 0x0A, 0xFFFF), "", false, "not enough memory"},
        {"maximum allocation FFFFh", with(exe(64), 0x0C, 0xFFFF), "", true, ""},
        {"CS:IP and SS:SP at FFFFh",
         with(with(with(with(exe(64), 0x0E, 0xFFFF), 0x10, 0xFFFF), 0x14, 0xFFFF), 0x16, 0xFFFF), "", true, ""},
        {"an image of 1 MiB and more", big, "", false, "not enough memory"},
    };
    Dir d;
    for (auto& c : cases) {
        std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
        std::string why = emu::check_program("T.EXE", bytes);
        if (*c.check)
            EXPECT_NE(why.find(c.check), std::string::npos) << c.what << ": " << why;
        else
            EXPECT_EQ(why, "") << c.what;
        EXPECT_EQ(run(d, c.file), c.loads ? "" : c.refusal) << c.what;
    }
}

// Every cut of a header with relocations, and every header word set to its
// limits: the checks answer, the load neither throws nor runs off memory.
TEST(Loader, CutAndMutatedHeadersNeverBreakTheLoader) {
    MzSpec s;
    s.image = std::string(40, '\xF4');
    s.relocations = {{0, 0}, {0xFFFF, 0xFFFF}, {1, 2}};
    std::string good = make_mz(s);
    std::vector<std::string> files;
    for (size_t n = 0; n <= good.size(); n++)
        files.push_back(good.substr(0, n));
    for (size_t at = 2; at < 0x1C; at += 2)
        for (uint16_t v : {0x0000, 0x0001, 0x01FF, 0x0200, 0x7FFF, 0x8000, 0xFFFF})
            files.push_back(with(good, at, v));
    Dir d;
    for (const std::string& f : files) {
        std::vector<uint8_t> bytes(f.begin(), f.end());
        emu::ProgramImage img;
        std::string why;
        if (emu::parse_program(bytes, &img, &why) == 0) {
            EXPECT_LE(img.image.size(), f.size()) << "an image is what the file holds";
        } else {
            EXPECT_NE(why, "");
        }
        EXPECT_NO_THROW(emu::check_program("T.EXE", bytes));
    }
    // Some of them on the PC.
    for (size_t i = 0; i < files.size(); i += 5)
        EXPECT_NO_THROW(run(d, files[i])) << i;
}
