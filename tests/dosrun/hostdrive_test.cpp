// Host names as DOS sees them: 8.3 names as they are, any case; every other
// name under an alias numbered in the order of the host names, which DOS
// can open by that alias.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostdrive.h"

namespace fs = std::filesystem;
using emu::HostDrive;

TEST(HostDrive, AliasesForNamesThatAreNot83) {
    char tmpl[] = "/tmp/alias-test-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // Host order: "LONGCA~1.SCN" < "long capture.scn" < "longcapture.scn" <
    // "longcapture2.scn". The real LONGCA~1.SCN keeps its name, so the
    // aliases go on from ~2.
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"KEP.SCN", "KEP.SCN"},
        {"kep2.scn", "KEP2.SCN"},
        {"Mixed.Txt", "MIXED.TXT"},
        {"LONGCA~1.SCN", "LONGCA~1.SCN"},
        {"long capture.scn", "LONGCA~2.SCN"},
        {"longcapture.scn", "LONGCA~3.SCN"},
        {"longcapture2.scn", "LONGCA~4.SCN"},
        {"a.b.c", "AB~1.C"},
        {"name.html", "NAME~1.HTM"},
        {"x+y.com", "XY~1.COM"},
        {".hidden", ""},
    };
    for (auto& c : cases) std::ofstream(dir + "/" + c.host) << c.host;
    for (auto& c : cases) EXPECT_EQ(HostDrive::dos_name(dir, c.host), c.dos) << c.host;

    // DOS opens a file by its alias, and by its 8.3 name in any case.
    HostDrive drive(dir);
    for (auto& c : cases) {
        if (!*c.dos) continue;
        std::string host;
        ASSERT_EQ(drive.resolve(c.dos, &host), 0) << c.dos;
        std::ifstream f(host);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, c.host) << c.dos << " opens " << host;
    }
    fs::remove_all(dir);
}
