// File functions on drive C:, their errors, and the injected faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/common/asm16.h"
#include "tests/common/emu_fault_hook.h"
#include "emu/machine/machine.h"

using namespace asm16;
using emu::CallResult;
using emu::Machine;
using emu::Regs;
using emu::StopReason;

namespace {

// DOS calls from the client context; names and buffers live in the low
// 256 bytes of the client block.
class DosCalls {
public:
    explicit DosCalls(Machine& m) : m_(m), seg_(m.client().seg()) {}
    static constexpr uint16_t kName = 0x00, kName2 = 0x30, kBuf = 0x60;

    CallResult call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = kName, uint16_t di = kName2) {
        Regs in;
        in.eax = ax;
        in.ebx = bx;
        in.ecx = cx;
        in.edx = dx;
        in.edi = di;
        in.ds = in.es = seg_;
        CallResult r = m_.client().call_interrupt(0x21, in);
        EXPECT_TRUE(r.ok()) << emu::to_string(r.reason);
        return r;
    }
    void name(const std::string& s, uint16_t at = kName) {
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        m_.write(seg_, at, b);
    }
    void buf(const std::string& s) { m_.write(seg_, kBuf, std::vector<uint8_t>(s.begin(), s.end())); }
    std::string buf(size_t n) {
        auto v = m_.read(seg_, kBuf, n);
        return std::string(v.begin(), v.end());
    }
    // Returns the handle, or -error.
    int open(const std::string& path, uint16_t ax) {
        name(path);
        auto r = call(ax);
        return r.regs.cf() ? -int(r.regs.ax()) : r.regs.ax();
    }
    int create(const std::string& path) { return open(path, 0x3C00); }
    int write(int h, const std::string& s) {
        buf(s);
        auto r = call(0x4000, uint16_t(h), uint16_t(s.size()), kBuf);
        return r.regs.cf() ? -int(r.regs.ax()) : r.regs.ax();
    }
    int close(int h) { return call(0x3E00, uint16_t(h)).regs.cf() ? -1 : 0; }
    uint16_t seg() const { return seg_; }

private:
    Machine& m_;
    uint16_t seg_;
};

}  // namespace

TEST(Files, CreateWriteSeekReadAndNames) {
    Machine m;
    DosCalls d(m);
    int h = d.create("c:\\data.txt");
    ASSERT_GE(h, 5) << "handles 0-4 are taken";
    EXPECT_EQ(d.write(h, "hello world"), 11);
    auto r = d.call(0x4200, uint16_t(h), 0, 6);  // seek to 6 from start
    EXPECT_EQ(r.regs.ax(), 6);
    r = d.call(0x3F00, uint16_t(h), 20, DosCalls::kBuf);
    EXPECT_FALSE(r.regs.cf());
    EXPECT_EQ(r.regs.ax(), 5);
    EXPECT_EQ(d.buf(5), "world");
    r = d.call(0x4202, uint16_t(h), 0, 0);  // size
    EXPECT_EQ(r.regs.ax(), 11);
    EXPECT_EQ(r.regs.dx(), 0);
    r = d.call(0x4200, uint16_t(h), 0, 5);
    r = d.call(0x4000, uint16_t(h), 0, DosCalls::kBuf);  // zero-length write truncates
    EXPECT_EQ(d.close(h), 0);
    EXPECT_EQ(d.close(h), -1) << "closed twice";
    EXPECT_EQ(m.drives().read_file("DATA.TXT"), "hello");
    struct stat st;
    EXPECT_EQ(stat((m.drive_dir() + "/DATA.TXT").c_str(), &st), 0) << "upper-case name on the host";
    // An existing lower-case host file is found under its DOS name.
    m.drives().write_file("lower.txt", "");
    std::ofstream(m.drive_dir() + "/mixed.Dat") << "abc";
    EXPECT_GE(d.open("MIXED.DAT", 0x3D00), 5);
}

// 4406h on a file: FFh while a read would give bytes, 00h at the end.
TEST(Files, InputStatusTellsTheEndOfAFile) {
    Machine m;
    DosCalls d(m);
    m.drives().write_file("AB.TXT", "ab");
    int h = d.open("AB.TXT", 0x3D00);
    ASSERT_GE(h, 5);
    const struct {
        uint16_t seek_ax;  // 4200h from the start, 4202h from the end
        uint16_t to;
        uint8_t status;
    } cases[] = {{0x4200, 0, 0xFF}, {0x4200, 1, 0xFF}, {0x4202, 0, 0x00}, {0x4200, 5, 0x00}};
    for (const auto& c : cases) {
        d.call(c.seek_ax, uint16_t(h), 0, c.to);
        CallResult r = d.call(0x4406, uint16_t(h));
        EXPECT_FALSE(r.regs.cf());
        EXPECT_EQ(r.regs.ax() & 0xFF, c.status) << "at " << c.to << (c.seek_ax == 0x4202 ? " from the end" : "");
    }
}

TEST(Files, PathsAndErrors) {
    Machine m;
    DosCalls d(m);
    mkdir((m.drive_dir() + "/SUB").c_str(), 0755);
    struct Case {
        std::string path;
        uint16_t ax;
        int expect;  // handle >= 0 (as 0) or -error
    } cases[] = {
        {"C:\\SUB\\NEW.TXT", 0x3C00, 0}, {"\\SUB\\NEW.TXT", 0x3D02, 0}, {"SUB\\..\\SUB\\NEW.TXT", 0x3D00, 0},
        {"MISSING.TXT", 0x3D00, -2},     {"NODIR\\X.TXT", 0x3D00, -3},  {"NODIR\\X.TXT", 0x3C00, -3},
        {"D:\\X.TXT", 0x3D00, -3},       {"A:X.TXT", 0x3C00, -3},       {"SUB", 0x3D00, -5},
        {"NEW.TXT", 0x3D07, -12},
    };
    for (auto& c : cases) {
        int h = d.open(c.path, c.ax);
        if (c.expect == 0) {
            EXPECT_GE(h, 0) << c.path;
            d.close(h);
        } else {
            EXPECT_EQ(h, c.expect) << c.path;
        }
    }
    d.name("SUB\\NEW.TXT");
    EXPECT_FALSE(d.call(0x4100).regs.cf());
    EXPECT_FALSE(m.drives().file_exists("SUB\\NEW.TXT"));
    EXPECT_EQ(d.call(0x4100).regs.ax(), 2);
}

// Disk full: a write takes what fits and reports the count, no error.
TEST(FileFaults, DiskFullWriteTakesWhatFits) {
    Machine m;
    DosCalls d(m);
    m.dos().faults().disk_space = 10;
    int h = d.create("FULL.DAT");
    EXPECT_EQ(d.write(h, "0123456789abcdef"), 10);
    EXPECT_EQ(d.write(h, "x"), 0);
    d.close(h);
    EXPECT_EQ(m.drives().read_file("FULL.DAT"), "0123456789");
}

TEST(FileFaults, RefusedDelete) {
    Machine m;
    DosCalls d(m);
    m.drives().write_file("A.TXT", "a");
    m.dos().faults().refuse_delete = true;
    d.name("A.TXT");
    auto r = d.call(0x4100);
    EXPECT_TRUE(r.regs.cf());
    EXPECT_EQ(r.regs.ax(), 5);
    EXPECT_EQ(m.drives().read_file("A.TXT"), "a");
}

// Refused rename; rename onto an existing name.
TEST(FileFaults, RefusedRename) {
    Machine m;
    DosCalls d(m);
    m.drives().write_file("A.TXT", "a");
    m.drives().write_file("B.TXT", "b");
    m.dos().faults().refuse_rename = true;
    d.name("A.TXT");
    d.name("C.TXT", DosCalls::kName2);
    auto r = d.call(0x5600);
    EXPECT_EQ(r.regs.ax(), 5);
    m.dos().faults().refuse_rename = false;
    d.name("B.TXT", DosCalls::kName2);
    r = d.call(0x5600);
    EXPECT_TRUE(r.regs.cf()) << "target exists";
    EXPECT_EQ(r.regs.ax(), 5);
    d.name("C.TXT", DosCalls::kName2);
    r = d.call(0x5600);
    EXPECT_FALSE(r.regs.cf());
    EXPECT_EQ(m.drives().read_file("C.TXT"), "a");
}

// Read-only: the host's write permission is DOS's read-only bit.
TEST(FileFaults, ReadOnlyFile) {
    Machine m;
    DosCalls d(m);
    m.drives().write_file("C.TXT", "a");
    chmod(m.drives().host_path("C.TXT").c_str(), 0444);
    EXPECT_EQ(d.open("C.TXT", 0x3D01), -5);
    EXPECT_EQ(d.open("C.TXT", 0x3D02), -5);
    EXPECT_EQ(d.create("C.TXT"), -5);
    int ro = d.open("C.TXT", 0x3D00);
    EXPECT_GE(ro, 0);
    EXPECT_EQ(d.write(ro, "x"), -5) << "handle opened for reading";
    d.close(ro);
    d.name("C.TXT");
    EXPECT_EQ(d.call(0x4100).regs.ax(), 5);
    d.name("C.TXT");
    auto r = d.call(0x4300);
    EXPECT_EQ(r.regs.cx() & 1, 1);
    EXPECT_EQ(m.drives().read_file("C.TXT"), "a");
}

// No free handle after N open files.
TEST(FileFaults, NoFreeHandle) {
    Machine m;
    DosCalls d(m);
    m.drives().write_file("B.TXT", "b");
    m.dos().faults().max_open_files = 2;
    int h1 = d.open("B.TXT", 0x3D00), h2 = d.open("B.TXT", 0x3D00);
    EXPECT_GE(h1, 0);
    EXPECT_GE(h2, 0);
    EXPECT_EQ(d.open("B.TXT", 0x3D00), -4);
    m.dos().faults().max_open_files = -1;
    // And without the fault, when the process's handle table is full.
    int last = 0;
    for (int i = 0; i < 20 && last >= 0; i++)
        last = d.open("B.TXT", 0x3D00);
    EXPECT_EQ(last, -4);
    // Creating a file that is there fails before it is truncated.
    EXPECT_EQ(d.create("B.TXT"), -4);
    EXPECT_EQ(m.drives().read_file("B.TXT"), "b");
}

// The int 21h fault hook the suites inject DOS faults with, in a memory
// block of its own: which calls it hits, with what, and that it gives the
// vector back.
static uint16_t hook_block(DosCalls& d) {
    auto r = d.call(0x4800, 16);
    EXPECT_FALSE(r.regs.cf());
    return r.regs.ax();
}

TEST(FaultHook, HitsOnlyTheArmedCalls) {
    using namespace faulthook;
    struct Case {
        const char* what;
        uint8_t mode, al;
        std::vector<std::pair<uint16_t, int>> opens;  // AX of an open, and its end: 0 opened, or -error
    } cases[] = {
        {"the next call", kNext, 0, {{0x3D00, -87}, {0x3D00, 0}}},
        {"every call", kEvery, 0, {{0x3D00, -87}, {0x3D02, -87}}},
        {"every call with that AL", kEvery | kMatchAl, 2, {{0x3D00, 0}, {0x3D02, -87}, {0x3D02, -87}}},
        {"the next call with that AL", kMatchAl, 2, {{0x3D00, 0}, {0x3D02, -87}, {0x3D02, 0}}},
    };
    for (const Case& c : cases) {
        Machine m;
        DosCalls d(m);
        m.drives().write_file("A.TXT", "a");
        const uint32_t dos = m.mem().vector(0x21);
        EmuHook hook(m, hook_block(d));
        hook.arm(kFail, 0x3D, 87, c.mode, c.al);
        for (auto [ax, end] : c.opens) {
            int h = d.open("A.TXT", ax);
            if (end) {
                EXPECT_EQ(h, end) << c.what << ", AX " << std::hex << ax;
            } else {
                EXPECT_GE(h, 5) << c.what << ", AX " << std::hex << ax;
                EXPECT_EQ(d.close(h), 0) << "other functions go through";
            }
        }
        hook.remove();
        EXPECT_EQ(m.mem().vector(0x21), dos);
    }
}

TEST(FaultHook, ShortWriteTakesHalf) {
    Machine m;
    DosCalls d(m);
    faulthook::EmuHook hook(m, hook_block(d));
    hook.arm(faulthook::kShortWrite, 0x40);
    int h = d.create("B.TXT");
    EXPECT_EQ(d.write(h, "0123456789"), 5);
    EXPECT_EQ(d.write(h, "abc"), 3) << "the next write is whole";
    d.close(h);
    EXPECT_EQ(m.drives().read_file("B.TXT"), "01234abc");
}

TEST(CriticalError, HandlerContractAndActions) {
    // int 24h handler: keeps AX and DI, answers with the action.
    for (uint8_t action : {0, 1, 3}) {
        Machine m;
        DosCalls d(m);
        Asm h(0xA0);
        h.cs().store("ax", AX).cs().store("di", DI).cs().load(AL, "action").iret();
        h.label("ax").dw(0).label("di").dw(0).label("action").db({action});
        m.write(d.seg(), 0xA0, h.image());
        m.mem().set_vector(0x24, d.seg(), 0xA0);
        m.dos().faults().critical_writes = 1;
        m.dos().faults().critical_handle = 1;
        m.dos().faults().critical_code = 0x02;
        int n = d.write(1, "text");
        uint16_t ax24 = m.rw(d.seg(), h.addr("ax"));
        EXPECT_EQ(ax24 & 0x8000, 0x8000) << "character device";
        EXPECT_EQ(ax24 & 0x0100, 0x0100) << "during a write";
        EXPECT_EQ(ax24 & 0x3800, 0x3800) << "ignore, retry and fail allowed";
        EXPECT_EQ(m.rw(d.seg(), h.addr("di")) & 0xFF, 0x02) << "error code in DI";
        if (action == 3)
            EXPECT_EQ(n, -0x53) << "fail: CF with error 83";
        else
            EXPECT_EQ(n, 4) << int(action);
        EXPECT_EQ(m.dos().console_out(), action == 1 ? "text" : "") << int(action);
    }
}

TEST(CriticalError, AbortEndsTheProgram) {
    Machine m;
    Asm a;
    a.mov_label(DX, "h").mov(AX, 0x2524).intr(0x21);
    a.mov(BX, 1).mov(CX, 2).mov_label(DX, "msg").mov(AH, 0x40).intr(0x21);
    exit(a, 1);
    a.label("h").mov(AL, 2).iret();
    a.label("msg").str("hi");
    m.drives().write_file("CRIT.COM", a.bytes());
    m.dos().faults().critical_writes = 1;
    auto r = m.run("CRIT.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_type, 2);
    EXPECT_EQ(r.out, "");
}

TEST(Files, RedirectedStdoutIsAFile) {
    Machine m;
    Asm a;
    a.mov(AX, 0x4400).mov(BX, 1).intr(0x21);
    a.store("info", DX);
    a.mov(BX, 1).mov(CX, 5).mov_label(DX, "msg").mov(AH, 0x40).intr(0x21);
    a.mov(AX, 0x4400).mov(BX, 0).intr(0x21);
    a.store("info0", DX);
    a.mov(AH, 0).intr(0x16);
    exit(a, 0);
    a.label("msg").str("line\n").label("info").dw(0).label("info0").dw(0);
    m.drives().write_file("W.COM", a.bytes());
    m.dos().redirect_stdout("OUT.TXT");
    auto r = m.run("W.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait);
    uint16_t psp = m.dos().current_psp();
    EXPECT_EQ(m.rw(psp, a.addr("info")) & 0x80, 0) << "a file, not a device";
    EXPECT_EQ(m.rw(psp, a.addr("info0")) & 0x83, 0x83) << "stdin is still the console";
    m.keyboard().push_key(' ', 0x39);
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::Exited);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(m.drives().read_file("OUT.TXT"), "line\n");
    // Back to the console for the next program.
    m.dos().stdout_to_console();
    r = m.run("W.COM");
    m.keyboard().push_key(' ', 0x39);
    r = m.resume();
    EXPECT_EQ(r.out, "line\n");
}

TEST(CriticalError, StdoutOnAPrinterThatIsNotReady) {
    Machine m;
    Asm a;
    a.mov_label(DX, "h").mov(AX, 0x2524).intr(0x21);
    a.mov(BX, 1).mov(CX, 2).mov_label(DX, "msg").mov(AH, 0x40).intr(0x21);
    a.jnc("ok");
    a.mov(AH, 0x4C).intr(0x21);  // exit code: the error (53h)
    a.label("ok");
    exit(a, 0);
    a.label("h").mov(AL, 3).iret();  // fail at once
    a.label("msg").str("hi");
    m.drives().write_file("PRNOUT.COM", a.bytes());
    m.dos().redirect_stdout("PRN");
    m.dos().faults().printer_not_ready = true;
    auto r = m.run("PRNOUT.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_code, 0x53);
    m.dos().faults().printer_not_ready = false;
    r = m.run("PRNOUT.COM");
    EXPECT_EQ(r.exit_code, 0);
}

// Find first/next through the DTA, entries in the order of their host
// names: which names a pattern matches as DOS
// matches 8.3 names (aliases of long host names included), the attributes
// that let directories in, and the DTA's fields.
TEST(Files, FindFirstNextMatchesAsDos) {
    Machine m;
    DosCalls d(m);
    std::string c = m.drive_dir();
    mkdir((c + "/SUB").c_str(), 0755);
    std::ofstream(c + "/A.TXT") << "12345";
    std::ofstream(c + "/AB.TXT") << "";
    std::ofstream(c + "/NOEXT") << "x";
    std::ofstream(c + "/long name.text") << "abc";
    std::ofstream(c + "/SUB/IN.DAT") << "";
    std::ofstream(c + "/.hidden") << "";
    chmod((c + "/AB.TXT").c_str(), 0444);
    const uint16_t kDta = 0xC0;  // below the guard pattern under the client stack
    d.call(0x1A00, 0, 0, kDta);
    auto all = [&](const std::string& pattern, uint16_t attrs) {
        std::string names;
        d.name(pattern);
        CallResult r = d.call(0x4E00, 0, attrs);
        while (!r.regs.cf()) {
            auto v = m.read(d.seg(), kDta + 0x1E, 13);
            names += std::string(reinterpret_cast<const char*>(v.data())) + " ";
            r = d.call(0x4F00);
        }
        return names + "(" + std::to_string(r.regs.ax()) + ")";
    };
    struct Case {
        const char* pattern;
        uint16_t attrs;
        const char* names;
    } cases[] = {
        {"*.*", 0, "A.TXT AB.TXT NOEXT LONGNA~1.TEX (18)"},
        {"*.*", 0x10, "A.TXT AB.TXT NOEXT SUB LONGNA~1.TEX (18)"},
        {"?.TXT", 0, "A.TXT (18)"},
        {"A*.T?T", 0, "A.TXT AB.TXT (18)"},
        {"*", 0, "NOEXT (18)"},
        {"*.", 0, "NOEXT (18)"},
        {"LONGNA~1.*", 0, "LONGNA~1.TEX (18)"},
        {"c:\\sub\\*.*", 0x10, ". .. IN.DAT (18)"},
        {"SUB/*.DAT", 0, "IN.DAT (18)"},
        {"*.BAT", 0, "(2)"},
        {"NODIR\\*.*", 0, "(3)"},
        {"*.*", 0x08, "(2)"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(all(k.pattern, k.attrs), k.names) << k.pattern;

    d.name("A*.TXT");
    ASSERT_FALSE(d.call(0x4E00).regs.cf());
    EXPECT_EQ(m.rb(d.seg(), kDta + 0x15), 0x20) << "archive";
    EXPECT_EQ(m.rw(d.seg(), kDta + 0x1A), 5);
    EXPECT_EQ(m.rw(d.seg(), kDta + 0x1C), 0);
    uint16_t date = m.rw(d.seg(), kDta + 0x18);
    EXPECT_GE(date >> 9, 2020 - 1980) << "the host file's date";
    EXPECT_GE((date >> 5) & 15, 1);
    ASSERT_FALSE(d.call(0x4F00).regs.cf());
    EXPECT_EQ(m.rb(d.seg(), kDta + 0x15), 0x21) << "read-only";
    // 2Fh gives the DTA back; 36h the free space in clusters.
    CallResult r = d.call(0x2F00);
    EXPECT_EQ(r.regs.es, d.seg());
    EXPECT_EQ(r.regs.bx(), kDta);
    r = d.call(0x3600, 0, 0, 0);
    EXPECT_EQ(r.regs.ax(), 64);
    EXPECT_EQ(r.regs.cx(), 512);
    EXPECT_LE(r.regs.bx(), r.regs.dx());
    EXPECT_EQ(d.call(0x3600, 0, 0, 9).regs.ax(), 0xFFFF) << "no drive I:";
}
