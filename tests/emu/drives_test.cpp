// Drives C: and D: side by side: paths, current drive and directories,
// renames that would cross drives, letters that name no drive, and files
// that cannot be erased.
#include <gtest/gtest.h>

#include <filesystem>

#include "emu/machine/machine.h"

using emu::Machine;
using emu::Regs;

namespace fs = std::filesystem;

namespace {

// A machine with D: mapped to a host directory of its own.
class TwoDrives : public ::testing::Test {
protected:
    TwoDrives() {
        char tmpl[] = "/tmp/emu-drive-d-XXXXXX";
        d_dir_ = mkdtemp(tmpl);
        m_.map_drive('D', d_dir_);
        seg_ = m_.client().seg();
    }
    ~TwoDrives() override {
        std::error_code ec;
        fs::remove_all(d_dir_, ec);
    }

    static constexpr uint16_t kName = 0x00, kName2 = 0x80, kBuf = 0x100;

    void put(uint16_t at, const std::string& s) {
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        m_.write(seg_, at, b);
    }
    // int 21h with DS:DX = `name`, ES:DI = `name2`, DS:SI = a buffer.
    // Returns AX, or -error when CF is set.
    int dos(uint16_t ax, const std::string& name = "", const std::string& name2 = "", uint16_t bx = 0,
            uint16_t dx = kName) {
        put(kName, name);
        put(kName2, name2);
        Regs in;
        in.eax = ax;
        in.ebx = bx;
        in.edx = dx;
        in.esi = kBuf;
        in.edi = kName2;
        in.ds = in.es = seg_;
        emu::CallResult r = m_.client().call_interrupt(0x21, in);
        EXPECT_TRUE(r.ok()) << emu::to_string(r.reason);
        last_ = r.regs;
        return r.regs.cf() ? -int(r.regs.ax()) : r.regs.ax();
    }
    // 47h: the current directory of drive `dl` (0 = current), or "!error".
    std::string cwd(uint8_t dl) {
        int rc = dos(0x4700, "", "", 0, dl);
        if (rc < 0)
            return "!" + std::to_string(-rc);
        auto v = m_.read(seg_, kBuf, 64);
        return std::string(reinterpret_cast<const char*>(v.data()));
    }
    int current_drive() { return dos(0x1900) & 0xFF; }
    bool on_host(const std::string& dir, const std::string& rel) { return fs::exists(dir + "/" + rel); }

    Machine m_;
    std::string d_dir_;
    uint16_t seg_ = 0;
    Regs last_;
};

}  // namespace

// One sequence of calls, each seeing what the ones before it left.
TEST_F(TwoDrives, FileFunctionsAcrossDrives) {
    m_.drives().write_file("C:\\A.TXT", "a");
    m_.drives().write_file("D:\\B.TXT", "b");
    EXPECT_TRUE(on_host(d_dir_, "B.TXT")) << "D: paths go to D:'s directory";
    EXPECT_FALSE(on_host(m_.drive_dir(), "B.TXT"));

    struct Call {
        const char* what;
        uint16_t ax;
        const char* name;
        const char* name2;
        int expect;  // >= 0: success (handles and AX not compared), < 0: -error
    } calls[] = {
        {"create on D:", 0x3C00, "D:\\NEW.TXT", "", 0},
        {"open on D: by letter only", 0x3D00, "d:new.txt", "", 0},
        {"D: file is not on C:", 0x3D00, "C:\\NEW.TXT", "", -2},
        {"C: file is not on D:", 0x3D00, "D:\\A.TXT", "", -2},
        {"mkdir on D:", 0x3900, "D:\\SUB", "", 0},
        {"rename D: to C:", 0x5600, "D:\\NEW.TXT", "C:\\NEW.TXT", -17},
        {"rename C: to D:", 0x5600, "A.TXT", "D:\\A.TXT", -17},
        {"rename to a drive that is not there", 0x5600, "A.TXT", "Q:\\A.TXT", -3},
        {"rename within D: into a directory", 0x5600, "D:\\NEW.TXT", "D:\\SUB\\MOVED.TXT", 0},
        {"rename within D: onto an existing file", 0x5600, "D:\\SUB\\MOVED.TXT", "D:\\B.TXT", -5},
        {"erase on D:", 0x4100, "D:\\SUB\\MOVED.TXT", "", 0},
        {"erase it again", 0x4100, "D:\\SUB\\MOVED.TXT", "", -2},
        {"attributes on D:", 0x4300, "D:\\B.TXT", "", 0x20},
        {"open on a drive that is not there", 0x3D00, "E:\\X.TXT", "", -3},
        {"create on a drive that is not there", 0x3C00, "A:X.TXT", "", -3},
        {"erase on a drive that is not there", 0x4100, "Z:\\B.TXT", "", -3},
        {"not a drive letter", 0x3D00, "1:\\B.TXT", "", -3},
        {"above D:'s root", 0x3D00, "D:\\SUB\\..\\..\\B.TXT", "", -3},
        {"chdir on a drive that is not there", 0x3B00, "E:\\", "", -3},
    };
    for (const Call& c : calls) {
        int rc = dos(c.ax, c.name, c.name2);
        if (c.expect >= 0) {
            EXPECT_GE(rc, 0) << c.what;
            if (c.ax == 0x4300)
                EXPECT_EQ(last_.cx(), c.expect) << c.what;
            if (rc >= 0 && (c.ax == 0x3C00 || c.ax == 0x3D00))
                dos(0x3E00, "", "", uint16_t(rc));
        } else {
            EXPECT_EQ(rc, c.expect) << c.what;
        }
    }
    EXPECT_TRUE(on_host(m_.drive_dir(), "A.TXT")) << "a refused rename leaves the file";
    EXPECT_FALSE(on_host(d_dir_, "SUB/MOVED.TXT"));
    EXPECT_FALSE(on_host(d_dir_, "NEW.TXT"));
}

// Each drive keeps its own current directory; a path without a letter is
// on the current drive, one with only a letter in that drive's directory.
TEST_F(TwoDrives, CurrentDriveAndDirectories) {
    fs::create_directories(d_dir_ + "/SUB");
    fs::create_directories(m_.drive_dir() + "/CDIR");
    m_.drives().write_file("D:\\SUB\\IN.TXT", "in");
    m_.drives().write_file("C:\\CDIR\\C.TXT", "c");

    EXPECT_EQ(current_drive(), 2) << "C: at power-on";
    EXPECT_GE(dos(0x3B00, "D:\\SUB"), 0) << "CD D:\\SUB";
    EXPECT_EQ(current_drive(), 2) << "CD on D: leaves C: current";
    EXPECT_EQ(cwd(4), "SUB");
    EXPECT_EQ(cwd(0), "") << "C: is still at its root";
    EXPECT_GE(dos(0x3D00, "D:IN.TXT"), 0) << "D: relative to D:\\SUB";
    EXPECT_EQ(dos(0x3D00, "IN.TXT"), -2) << "no letter: on C:";
    EXPECT_GE(dos(0x3B00, "CDIR"), 0);
    EXPECT_EQ(cwd(3), "CDIR");

    // Select D: (0Eh answers with the number of drive letters, LASTDRIVE).
    EXPECT_GE(dos(0x0E00, "", "", 0, 3) & 0xFF, 5);
    EXPECT_EQ(current_drive(), 3);
    EXPECT_EQ(cwd(0), "SUB");
    EXPECT_GE(dos(0x3D00, "IN.TXT"), 0) << "no letter: now on D:\\SUB";
    EXPECT_GE(dos(0x3D00, "C:C.TXT"), 0) << "C: relative to C:\\CDIR";
    EXPECT_GE(dos(0x3C00, "HERE.TXT"), 0);
    EXPECT_TRUE(on_host(d_dir_, "SUB/HERE.TXT"));
    EXPECT_EQ(dos(0x5600, "C:\\CDIR\\C.TXT", "C.TXT"), -17) << "the new name is on the current drive, D:";
    EXPECT_GE(dos(0x3B00, "\\"), 0);
    EXPECT_EQ(cwd(4), "");
    EXPECT_EQ(cwd(3), "CDIR") << "C:'s directory untouched";

    // A drive that is not there: selecting it changes nothing.
    dos(0x0E00, "", "", 0, 7);
    EXPECT_EQ(current_drive(), 3);
    dos(0x0E00, "", "", 0, 2);
    EXPECT_EQ(current_drive(), 2);
    EXPECT_EQ(cwd(5), "!15") << "E:";
    EXPECT_EQ(cwd(1), "!15") << "A:";
    EXPECT_EQ(dos(0x4408, "", "", 4), 1) << "D: is a fixed disk";
    EXPECT_EQ(dos(0x4408, "", "", 5), -15) << "E: is not there";

    // A file's device information names its drive.
    int h = dos(0x3D00, "D:\\SUB\\IN.TXT");
    ASSERT_GE(h, 0);
    dos(0x4400, "", "", uint16_t(h));
    EXPECT_EQ(last_.dx() & 0x80, 0) << "a file";
    EXPECT_EQ(last_.dx() & 0x3F, 3) << "on D:";
}

// Injected: files already in a directory that a program may add to but
// not remove from. Only the listed files refuse; new ones come and go.
TEST_F(TwoDrives, UndeletableFiles) {
    fs::create_directories(d_dir_ + "/LOCKED");
    m_.drives().write_file("D:\\LOCKED\\KEEP.TXT", "keep");
    m_.dos().faults().undeletable = {"D:\\LOCKED\\KEEP.TXT"};
    int h = dos(0x3C00, "D:\\LOCKED\\NEW.TXT");
    ASSERT_GE(h, 0);
    dos(0x3E00, "", "", uint16_t(h));

    EXPECT_EQ(dos(0x4100, "d:\\locked\\keep.txt"), -5) << "any spelling of the name";
    EXPECT_GE(dos(0x3B00, "D:\\LOCKED"), 0);
    EXPECT_EQ(dos(0x4100, "D:KEEP.TXT"), -5) << "relative to D:'s directory";
    EXPECT_EQ(dos(0x5600, "D:KEEP.TXT", "D:OTHER.TXT"), -5) << "nor renamed away";
    EXPECT_GE(dos(0x4100, "D:NEW.TXT"), 0) << "a file the program made";
    EXPECT_EQ(m_.drives().read_file("D:\\LOCKED\\KEEP.TXT"), "keep");
    m_.dos().faults().undeletable.clear();
    EXPECT_GE(dos(0x4100, "D:KEEP.TXT"), 0);
}

// The host's own calls put a path without a drive letter on C:, whatever
// drive the last program made current: its files and the programs it starts.
TEST_F(TwoDrives, HostPathsWithoutALetterAreOnC) {
    const std::string exit7 = "\xB8\x07\x4C\xCD\x21";  // mov ax, 4C07h; int 21h
    m_.drives().write_file("RUN.COM", exit7);
    m_.drives().write_file("D:\\X.TXT", "on D:");
    dos(0x0E00, "", "", 0, 3);
    ASSERT_EQ(current_drive(), 3) << "D: current";

    m_.drives().write_file("X.TXT", "on C:");
    EXPECT_EQ(m_.drives().host_path("X.TXT"), m_.drive_dir() + "/X.TXT");
    EXPECT_EQ(m_.drives().read_file("D:X.TXT"), "on D:");
    emu::RunResult r = m_.run("RUN.COM");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(m_.run("Q:RUN.COM").error, "bad path Q:RUN.COM") << "a letter that names no drive";
}
