// Capture file names made full paths: one table of names, the current
// drive and directory they are read against, and the path (or refusal).
#include <gtest/gtest.h>
#include <string>

#include "capture/full_path.h"

namespace {

struct Case {
    const char* name;
    uint8_t current_drive;  // 2 = C:
    const char* cwd;        // of the drive the name lands on, as DOS gives it
    const char* full;       // nullptr: refused
};

const Case kCases[] = {
    {"KEP.SCN", 2, "", "C:\\KEP.SCN"},
    {"kep.scn", 2, "WORK", "C:\\WORK\\KEP.SCN"},
    {"shots\\a.scn", 2, "WORK\\SUB", "C:\\WORK\\SUB\\SHOTS\\A.SCN"},
    {"\\a.scn", 2, "WORK", "C:\\A.SCN"},
    {"d:a.scn", 2, "PICS", "D:\\PICS\\A.SCN"},
    {"D:\\a.scn", 2, "PICS", "D:\\A.SCN"},
    {"..\\shots\\cap.scn", 2, "WORK", "C:\\SHOTS\\CAP.SCN"},
    {".\\.\\a.scn", 2, "WORK", "C:\\WORK\\A.SCN"},
    {"a/b//c.scn", 2, "", "C:\\A\\B\\C.SCN"},
    {"sub\\..\\..\\x.scn", 2, "W", "C:\\X.SCN"},
    {"\x84\xe4.scn", 2, "", "C:\\\x84\xe4.SCN"},  // bytes above 7Fh kept as they are
    // refused
    {"", 2, "", nullptr},
    {"C:", 2, "", nullptr},
    {"sub\\", 2, "", nullptr},
    {"sub\\.", 2, "", nullptr},
    {"..", 2, "WORK", nullptr},
    {"..\\a.scn", 2, "", nullptr},  // above the root
    {"*.scn", 2, "", nullptr},
    {"a?.scn", 2, "", nullptr},
    // 83 characters
    {"ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH", 2, "ABCDEFGH\\ABCDEFGH", nullptr},
};

TEST(FullPath, Table) {
    for (const Case& c : kCases) {
        char out[80];
        uint8_t drive = PathDrive(c.name, c.current_drive);
        bool ok = FullPath(c.name, drive, c.cwd, out, sizeof out);
        if (c.full) {
            EXPECT_TRUE(ok) << c.name;
            EXPECT_EQ(std::string(out), c.full) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name << " gave " << out;
            EXPECT_EQ(out[0], 0) << c.name;
        }
    }
}

TEST(FullPath, ExactFitAndOneMore) {
    // "C:\" + 76 characters + NUL = 80 bytes.
    std::string name(76, 'A');
    char out[80];
    EXPECT_TRUE(FullPath(name.c_str(), 2, "", out, sizeof out));
    EXPECT_EQ(std::string(out), "C:\\" + name);
    name += 'A';
    EXPECT_FALSE(FullPath(name.c_str(), 2, "", out, sizeof out));
}

}  // namespace
