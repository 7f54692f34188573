// Host names as DOS sees them: 8.3 names as they are, any case; every other
// name under an alias numbered in the order of the host names, which DOS
// can open by that alias.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "emu/dos/hostdrive.h"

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
    for (auto& c : cases)
        std::ofstream(dir + "/" + c.host) << c.host;
    for (auto& c : cases)
        EXPECT_EQ(HostDrive::dos_name(dir, c.host), c.dos) << c.host;

    // DOS opens a file by its alias, and by its 8.3 name in any case.
    HostDrive drive(dir);
    for (auto& c : cases) {
        if (!*c.dos)
            continue;
        std::string host;
        ASSERT_EQ(drive.resolve(c.dos, &host), 0) << c.dos;
        std::ifstream f(host);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, c.host) << c.dos << " opens " << host;
    }
    fs::remove_all(dir);
}

// A program saves a file the session knows by an alias or by an 8.3 name
// in another case, in each of the ways programs save: the host file keeps
// its own name and case, and a neighbour whose alias would take over the
// erased file's number keeps its own.
TEST(HostDrive, SavingUnderAnAliasKeepsTheHostName) {
    enum Save { kWriteEraseRename, kEraseCreate, kTruncate };
    struct Case {
        const char* host;
        const char* dos;
        Save save;
    } cases[] = {
        {"Session shots.scn", "SESSIO~1.SCN", kWriteEraseRename},
        {"Session shots.scn", "SESSIO~1.SCN", kEraseCreate},
        {"Session shots.scn", "SESSIO~1.SCN", kTruncate},
        {"lower.scn", "LOWER.SCN", kWriteEraseRename},
        {"lower.scn", "LOWER.SCN", kEraseCreate},
        {"Mixed.Scn", "MIXED.SCN", kWriteEraseRename},
    };
    for (auto& c : cases) {
        char tmpl[] = "/tmp/alias-save-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        std::ofstream(dir + "/" + c.host) << "old";
        // After "Session shots.scn" in the host's order: its alias number
        // goes down once that file is gone.
        std::ofstream(dir + "/Session shotsZ.scn") << "neighbour";
        HostDrive drive(dir);
        auto host = [&](const std::string& dos) {
            std::string h;
            EXPECT_EQ(drive.resolve(dos, &h), 0) << dos;
            return h;
        };
        ASSERT_EQ(host(c.dos), dir + "/" + c.host);
        std::string neighbour_dos = HostDrive::dos_name(dir, "Session shotsZ.scn");
        std::string neighbour = host(neighbour_dos);
        ASSERT_EQ(neighbour, dir + "/Session shotsZ.scn");
        switch (c.save) {
        case kWriteEraseRename:
            std::ofstream(host("KEP.$$$")) << "new";
            ASSERT_EQ(::unlink(host(c.dos).c_str()), 0);
            ASSERT_EQ(::rename(host("KEP.$$$").c_str(), host(c.dos).c_str()), 0);
            break;
        case kEraseCreate:
            ASSERT_EQ(::unlink(host(c.dos).c_str()), 0);
            std::ofstream(host(c.dos)) << "new";
            break;
        case kTruncate:
            std::ofstream(host(c.dos), std::ios::trunc) << "new";
            break;
        }
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{c.host, "Session shotsZ.scn"})) << c.host << " " << c.save;
        std::ifstream f(dir + "/" + c.host);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "new") << c.host << " " << c.save;
        EXPECT_EQ(host(neighbour_dos), neighbour) << "the session's names stay as they were";
        EXPECT_EQ(host(c.dos), dir + "/" + c.host);
        fs::remove_all(dir);
    }
}
