// The user's files that the emulator writes back: checked before, replaced
// whole after, with their permissions; a failed write leaves what was there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emu/chips/host_file.h"

using namespace emu;

namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/host-file-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(path))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string path;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HostFile, ChecksWhatCannotBeReplaced) {
    TempDir d;
    std::ofstream(d.path + "/rw.bin") << "x";
    std::ofstream(d.path + "/ro.bin") << "x";
    chmod((d.path + "/ro.bin").c_str(), 0444);
    fs::create_directory(d.path + "/dir");
    mkfifo((d.path + "/fifo").c_str(), 0644);
    struct Case {
        std::string path;
        const char* says;  // "" when it can be replaced
    } cases[] = {
        {d.path + "/rw.bin", ""},
        {d.path + "/new.bin", ""},
        {d.path + "/ro.bin", "is read-only"},
        {d.path + "/dir", "is a directory"},
        {d.path + "/fifo", "not a regular file"},
        {d.path + "/missing/x.bin", "no such directory"},
        {d.path + "/rw.bin/x.bin", "is not a directory"},
        {d.path + "/dir/", "not a file name"},
    };
    std::vector<std::string> before = d.names();
    for (auto& c : cases) {
        std::string why = check_replaceable(c.path);
        if (*c.says)
            EXPECT_NE(why.find(c.says), std::string::npos) << c.path << ": " << why;
        else
            EXPECT_EQ(why, "") << c.path;
    }
    EXPECT_EQ(d.names(), before) << "the checks leave nothing behind";
}

TEST(HostFile, ReplacesWholeKeepingTheMode) {
    TempDir d;
    std::string path = d.path + "/chip.bin";
    std::ofstream(path) << "old contents";
    chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(replace_file(path, {'n', 'e', 'w'}, &error)) << error;
    EXPECT_EQ(read_all(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(d.names(), std::vector<std::string>{"chip.bin"});

    // Through a symbolic link: the file it points to is replaced, the link kept.
    fs::create_symlink("chip.bin", d.path + "/link.bin");
    ASSERT_TRUE(replace_file(d.path + "/link.bin", {'v', '2'}, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(d.path + "/link.bin"));
    EXPECT_EQ(read_all(path), "v2");
    fs::remove(d.path + "/link.bin");

    // A new file gets the usual mode.
    ASSERT_TRUE(replace_file(d.path + "/fresh.bin", {'1'}, &error)) << error;
    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat((d.path + "/fresh.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST(HostFile, AFailedReplacementLeavesWhatWasThere) {
    TempDir d;
    // A directory stands where the file should go: the rename fails.
    fs::create_directory(d.path + "/taken");
    std::ofstream(d.path + "/taken/inside") << "kept";
    std::string error;
    EXPECT_FALSE(replace_file(d.path + "/taken", {'x'}, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(read_all(d.path + "/taken/inside"), "kept");
    EXPECT_EQ(d.names(), std::vector<std::string>{"taken"}) << "no temporary file left";
    // No directory to write into.
    error.clear();
    EXPECT_FALSE(replace_file(d.path + "/gone/x.bin", {'x'}, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
