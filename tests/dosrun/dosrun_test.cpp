// dosrun end to end with keys from a pipe: exit codes, the final screen as
// text, escape sequences as extended keys, the end of input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/common/asm16.h"

using namespace asm16;

namespace {

struct Outcome {
    int code;
    std::string out;
};

Outcome dosrun(const std::string& dir, const std::string& input, const std::string& program) {
    std::string cmd = "printf '" + input + "' | " DOSRUN_PATH " --drive C=" + dir + " " + program + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    Outcome o{-1, ""};
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    int st = pclose(p);
    o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

class Dosrun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dosrun-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        // Prints a line, reads one key and exits with its scan code.
        Asm a;
        a.mov_label(DX, "msg").mov(AH, 0x09).intr(0x21);
        a.mov(AH, 0x00).intr(0x16);
        a.db({0x88, 0xE0});  // mov al, ah
        a.mov(AH, 0x4C).intr(0x21);
        a.label("msg").str("ready\r\n$");
        std::ofstream(dir_ + "/KEY.COM", std::ios::binary) << a.bytes();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

}  // namespace

TEST_F(Dosrun, KeysFromAPipeAndTheExitCode) {
    struct Case {
        std::string input;
        int code;
    } cases[] = {
        {"q", 0x10}, {"\\033[6~", 0x51}, {"\\033[5~", 0x49}, {"\\033[3~", 0x53}, {"\\r", 0x1C}, {"\\033", 0x01},
    };
    for (auto& c : cases) {
        Outcome o = dosrun(dir_, c.input, "KEY.COM");
        EXPECT_EQ(o.code, c.code) << c.input;
        EXPECT_EQ(o.out, "ready\n") << "the final screen as text";
    }
}

TEST_F(Dosrun, EndOfInputWhileWaitingAndBadProgram) {
    EXPECT_EQ(dosrun(dir_, "", "KEY.COM").code, 125);
    EXPECT_EQ(dosrun(dir_, "", "NONE.COM").code, 126);
}
