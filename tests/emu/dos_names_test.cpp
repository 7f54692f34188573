// Names and paths through int 21h: each DOS name touches exactly the host
// file it names (two host names that differ in case, names DOS would cut,
// aliases after a rename, names with a leading or second dot), and paths
// and directories within DOS's limits, refused beyond them, never cut.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "emu/machine/machine.h"

using emu::CallResult;
using emu::Machine;
using emu::Regs;
namespace fs = std::filesystem;

namespace {

// Paths go into free conventional memory, out of the client block's way:
// DS:0000 the first path, ES:0100 the second, DS:0200 a buffer.
constexpr uint16_t kSeg = 0x6000, kPath = 0x000, kPath2 = 0x100, kBuf = 0x200;

// int 21h with AX, CX, the path(s) put in place; returns AX, or -AX when
// the carry flag is set.
int dos(Machine& m, uint16_t ax, const std::string& path, const std::string& path2 = "", uint16_t cx = 0) {
    for (auto [at, s] : {std::pair<uint16_t, std::string>{kPath, path}, {kPath2, path2}}) {
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        m.write(kSeg, at, b);
    }
    Regs in;
    in.eax = ax;
    in.ecx = cx;
    in.edx = kPath;
    in.edi = kPath2;
    in.esi = kBuf;
    in.ds = in.es = kSeg;
    CallResult r = m.client().call_interrupt(0x21, in);
    EXPECT_TRUE(r.ok()) << path;
    return r.regs.cf() ? -int(r.regs.ax()) : r.regs.ax();
}

// The host directory's files and what each holds ("name=text"; "name/"
// for a directory).
std::map<std::string, std::string> host_files(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (e.is_directory()) {
            out[name + "/"] = "";
            continue;
        }
        std::ifstream f(e.path());
        out[name] = std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return out;
}

// The names find first/next gives for `pattern`, with the last error.
std::string found(Machine& m, const std::string& pattern) {
    Regs in;
    in.eax = 0x1A00;
    in.edx = 0x300;
    in.ds = kSeg;
    m.client().call_interrupt(0x21, in);
    std::string names;
    for (int r = dos(m, 0x4E00, pattern); r >= 0; r = dos(m, 0x4F00, "")) {
        auto v = m.read(kSeg, 0x300 + 0x1E, 13);
        names += std::string(reinterpret_cast<const char*>(v.data())) + " ";
    }
    return names;
}

void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

void close(Machine& m, int handle) {
    Regs in;
    in.eax = 0x3E00;
    in.ebx = uint32_t(handle);
    m.client().call_interrupt(0x21, in);
}

}  // namespace

// Each call of the table in turn on one drive; after it the host files
// must be exactly those at the end, each with its own text.
TEST(DosNames, EachNameTouchesOnlyItsFile) {
    Machine m;
    std::string c = m.drive_dir();
    for (const char* n : {"a.txt", "A.TXT", "report.txt", "report.txt.old", "verylong.txt", "verylongname.txt"})
        put(c + "/" + n, n);
    struct Case {
        uint16_t ax;
        const char* path;
        const char* to;
        int result;  // >= 0: success (a handle is closed again); else -error
    } cases[] = {
        // a.txt beside A.TXT: one DOS name each, A.TXT for the upper-case one.
        {0x4100, "A.TXT", "", 0},
        {0x4100, "A.TXT", "", -2},
        {0x3D00, "A~1.TXT", "", 0},
        // A second dot: never read as another file, in any function.
        {0x4100, "report.txt.old", "", -3},
        {0x3C00, "report.txt.old", "", -3},
        {0x3D02, "REPORT.TXT.OLD", "", -3},
        {0x5B00, "report.txt.old", "", -3},
        {0x4301, "report.txt.old", "", -3},
        {0x5600, "report.txt.old", "X.TXT", -3},
        {0x5600, "verylong.txt", "report.txt.old", -3},
        // A host file's whole name, which DOS would cut to another's.
        {0x4100, "verylongname.txt", "", -2},
        {0x3C00, "verylongname.txt", "", -2},
        {0x3D01, "VERYLONGNAME.TXT", "", -2},
        {0x5600, "report.txt", "verylongname.txt", -2},
        // A name that is no host file's is cut, as DOS cuts it.
        {0x4300, "report.txtx", "", 0},
        {0x3C00, "newlongname.texts", "", 0},
        {0x3D00, "NEWLONGN.TEX", "", 0},
        // A leading dot: no DOS name.
        {0x3C00, ".HIDDEN", "", -3},
        {0x5B00, ".X", "", -3},
        {0x3900, ".X", "", -3},
        {0x5600, "verylong.txt", ".HIDDEN", -3},
        {0x3900, "SUB\\.X", "", -3},
    };
    for (const Case& k : cases) {
        int r = dos(m, k.ax, k.path, k.to, 0);
        if (k.result >= 0) {
            EXPECT_GE(r, 0) << std::hex << k.ax << " " << k.path;
            if ((k.ax >> 8) == 0x3C || (k.ax >> 8) == 0x3D)
                close(m, r);
        } else {
            EXPECT_EQ(r, k.result) << std::hex << k.ax << " " << k.path << " " << k.to;
        }
    }
    EXPECT_EQ(host_files(c), (std::map<std::string, std::string>{{"a.txt", "a.txt"},
                                                                 {"report.txt", "report.txt"},
                                                                 {"report.txt.old", "report.txt.old"},
                                                                 {"verylong.txt", "verylong.txt"},
                                                                 {"verylongname.txt", "verylongname.txt"},
                                                                 {"NEWLONGN.TEX", ""}}));
}

// A search names what it finds by the names that reach each file: a host
// file's whole name that DOS would cut, and a pattern DOS would cut, find
// nothing.
TEST(DosNames, SearchesFindEachFileOnceUnderItsOwnName) {
    Machine m;
    std::string c = m.drive_dir();
    for (const char* n : {"a.txt", "A.TXT", "verylong.txt", "verylongname.txt", ".hidden"})
        put(c + "/" + n, n);
    EXPECT_EQ(found(m, "*.*"), "A.TXT A~1.TXT VERYLONG.TXT VERYLO~1.TXT ");
    EXPECT_EQ(found(m, "A.TXT"), "A.TXT ");
    EXPECT_EQ(found(m, "verylong.txt"), "VERYLONG.TXT ");
    EXPECT_EQ(found(m, "verylongname.txt"), "");
    EXPECT_EQ(found(m, "verylongname*.*"), "");
    EXPECT_EQ(found(m, "a.txt.old"), "");
    EXPECT_EQ(dos(m, 0x4E00, "a.txt.old"), -3);
    EXPECT_EQ(dos(m, 0x4E00, "verylongname.txt"), -2);
}

// An alias stays with its file for the machine's life: after one of two
// long names is renamed, the other keeps its alias, the freed alias names
// no other file, and DIR, open and delete agree.
TEST(DosNames, AliasesStayWithTheirFiles) {
    Machine m;
    std::string c = m.drive_dir();
    put(c + "/Long name one.txt", "one");
    put(c + "/Long name two.txt", "two");
    EXPECT_EQ(found(m, "*.*"), "LONGNA~1.TXT LONGNA~2.TXT ");
    EXPECT_GE(dos(m, 0x5600, "LONGNA~1.TXT", "A.TXT"), 0);
    EXPECT_EQ(found(m, "*.*"), "A.TXT LONGNA~2.TXT ");
    EXPECT_EQ(dos(m, 0x3D00, "LONGNA~1.TXT"), -2);
    EXPECT_EQ(dos(m, 0x4100, "LONGNA~1.TXT"), -2);
    int h = dos(m, 0x3D00, "LONGNA~2.TXT");
    ASSERT_GE(h, 0);
    Regs in;
    in.eax = 0x3F00;
    in.ebx = uint32_t(h);
    in.ecx = 16;
    in.edx = kBuf;
    in.ds = kSeg;
    EXPECT_EQ(m.client().call_interrupt(0x21, in).regs.ax(), 3);
    auto v = m.read(kSeg, kBuf, 3);
    EXPECT_EQ(std::string(v.begin(), v.end()), "two");
    in.eax = 0x3E00;
    m.client().call_interrupt(0x21, in);
    // A new long name gets a number no file had here.
    put(c + "/Long name three.txt", "three");
    EXPECT_EQ(found(m, "LONG*.*"), "LONGNA~3.TXT LONGNA~2.TXT ") << "in the order of the host names";
    EXPECT_GE(dos(m, 0x4100, "LONGNA~2.TXT"), 0);
    EXPECT_EQ(host_files(c), (std::map<std::string, std::string>{{"A.TXT", "one"}, {"Long name three.txt", "three"}}));
}

// Rename honours read-only as DOS does (delete already did).
TEST(DosNames, ReadOnlyFilesKeepTheirNames) {
    Machine m;
    std::string c = m.drive_dir();
    put(c + "/RO.TXT", "ro");
    chmod((c + "/RO.TXT").c_str(), 0444);
    EXPECT_EQ(dos(m, 0x5600, "RO.TXT", "NEW.TXT"), -5);
    EXPECT_EQ(dos(m, 0x4100, "RO.TXT"), -5);
    EXPECT_EQ(host_files(c), (std::map<std::string, std::string>{{"RO.TXT", "ro"}}));
}

// A path argument of more than 127 characters is not found, never cut to
// a shorter one naming another file; one of 127 is taken.
TEST(DosPaths, OverLongPathsAreRefusedNotCut) {
    Machine m;
    std::string c = m.drive_dir();
    for (const char* n : {"X", "XY", "XYZ"})
        put(c + "/" + n, n);
    std::string dots;
    for (int i = 0; i < 62; i++)
        dots += ".\\";  // 124 characters that name the current directory
    struct Case {
        uint16_t ax;
        std::string path;
        int result;
    } cases[] = {
        {0x4100, dots + ".\\XY", -3},   // 128: cut to 127, it would delete X
        {0x3D00, dots + ".\\XYZ", -3},  // 129
        {0x3C00, dots + ".\\XYZ", -3},  //
        {0x4300, dots + "..\\XY", -3},  // 128
        {0x4E00, dots + ".\\XY", -3},   //
        {0x3900, dots + ".\\XY", -3},   //
        {0x3B00, dots + ".\\.\\", -3},  //
        {0x4100, dots + "XYZ", 0},      // 127: taken
    };
    for (const Case& k : cases) {
        int r = dos(m, k.ax, k.path);
        EXPECT_EQ(r < 0 ? r : 0, k.result) << std::hex << k.ax << " " << k.path.size();
    }
    EXPECT_EQ(dos(m, 0x5600, "X", dots + ".\\XYZ"), -3);
    EXPECT_EQ(host_files(c), (std::map<std::string, std::string>{{"X", "X"}, {"XY", "XY"}}));
}

// Directories keep DOS's depth: a current directory of at most 63
// characters (64 bytes with the NUL, what 47h writes), MD and CD refused
// beyond it, files below it not found.
TEST(DosPaths, DirectoriesKeepDosDepth) {
    Machine m;
    std::string c = m.drive_dir();
    // Seven levels, 61 characters: room for one more of one character.
    std::string base, host = c;
    for (int i = 1; i <= 7; i++) {
        std::string name = std::string(i < 7 ? "DIRNAME" : "DIRNAM") + char('0' + i);
        base += (i > 1 ? "\\" : "") + name;
        host += "/" + name;
        EXPECT_GE(dos(m, 0x3900, base), 0) << base;
    }
    ASSERT_EQ(base.size(), 61u);
    EXPECT_EQ(dos(m, 0x3900, base + "\\XY"), -3) << "64 characters";
    EXPECT_GE(dos(m, 0x3900, base + "\\X"), 0) << "63 characters";
    fs::create_directories(host + "/DEEPER");
    put(host + "/DEEPER/F.TXT", "f");
    put(host + "/F.TXT", "f");
    put(host + "/X/LONGNAME.TXT", "f");
    EXPECT_EQ(dos(m, 0x3B00, "\\" + base + "\\DEEPER"), -3);
    EXPECT_EQ(dos(m, 0x3D00, "\\" + base + "\\DEEPER\\F.TXT"), -3);
    int h = dos(m, 0x3D00, "\\" + base + "\\F.TXT");
    EXPECT_GE(h, 0) << "a file in a directory of 61 characters";
    close(m, h);
    EXPECT_GE(dos(m, 0x3B00, "\\" + base), 0);
    EXPECT_EQ(dos(m, 0x3B00, "DEEPER"), -3);
    EXPECT_GE(dos(m, 0x3B00, "X"), 0);
    h = dos(m, 0x3D00, "LONGNAME.TXT");
    EXPECT_GE(h, 0) << "a file in the deepest current directory";
    close(m, h);
    // 47h: the name and its NUL in the caller's 64 bytes, nothing after.
    m.write(kSeg, kBuf, std::vector<uint8_t>(80, 0xEE));
    EXPECT_GE(dos(m, 0x4700, ""), 0);
    auto v = m.read(kSeg, kBuf, 80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data())), base + "\\X");
    EXPECT_EQ(v[64], 0xEE);
}
