// dosrun in a pseudo-terminal, as a user runs it: the DOS prompt typed
// into (programs with --chip, DIR, EXIT), and what a session printed left
// on the terminal after the alternate screen goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/common/child_process.h"

namespace fs = std::filesystem;

namespace {

using common_test::Typed;

struct PtyOutcome {
    int code = -1;
    std::string out;  // all the terminal got
    // What stays on the terminal: the text after leaving the alternate screen.
    std::string after() const {
        size_t at = out.rfind("\x1b[?1049l");
        return at == std::string::npos ? "" : out.substr(at);
    }
};

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

PtyOutcome run_in_pty(const std::string& dir, const std::vector<std::string>& args, const std::vector<Typed>& keys,
                      int limit_ms = 60000) {
    common_test::ChildOptions options;
    options.input = common_test::Input::kTerminal;
    options.keys = keys;
    options.limit_seconds = limit_ms / 1000.0;
    std::vector<std::string> argv = {DOSRUN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    common_test::ChildRun run = common_test::run_child(argv, dir, options);
    PtyOutcome o;
    o.code = run.code;
    o.out = run.output;
    return o;
}

class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dosrun-pty-XXXXXX";
        dir_ = mkdtemp(tmpl);
        for (const char* f : {PGX21_EXE, PGXPROG_EXE})
            fs::copy_file(f, dir_ + "/" + fs::path(f).filename().string());
        for (const char* f : {"24C02.HEX", "24C02.BIN", "EEPROM.BAT"})
            fs::copy_file(std::string(SAMPLES_DIR) + "/" + f, dir_ + "/" + f);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

// The DOS prompt: PGX21 installed, PGXPROG run twice with the driver
// still there, DIR, the driver removed, EXIT; one machine throughout.
TEST_F(Pty, ThePromptRunsProgramsInOneMachine) {
    PtyOutcome o = run_in_pty(dir_, {"--speed", "max", "--chip", "24c02=CHIP.BIN"},
                              {{800, "PGX21 COM1\r"},
                               {2000, "PGXPROG 24C02 WRITE 24C02.HEX\r"},
                               {6000, "PGXPROG 24C02 VERIFY 24C02.BIN\r"},
                               {9000, "DIR *.BIN\r"},
                               {10000, "PGX21 REMOVE\r"},
                               {11000, "EXIT\r"}});
    EXPECT_EQ(o.code, 0) << o.after();
    EXPECT_EQ(read_file(dir_ + "/CHIP.BIN"), read_file(dir_ + "/24C02.BIN")) << o.after();
    std::string kept = o.after();
    // CHIP.BIN is written when the PC ends: DIR does not list it yet.
    for (const char* text : {"C:\\>PGXPROG 24C02 VERIFY 24C02.BIN", "Verify passed", "24C02    BIN       256",
                             "1 file(s)", "C:\\>EXIT", "0 violations"})
        EXPECT_NE(kept.find(text), std::string::npos) << text << "\n" << kept;
    EXPECT_EQ(kept.find("No driver"), std::string::npos) << kept;
}

// A batch session that ends by itself leaves what it printed on the
// terminal, not only what dosrun says on stderr.
TEST_F(Pty, ABatchSessionLeavesItsOutputOnTheTerminal) {
    PtyOutcome o = run_in_pty(dir_, {"--speed", "max", "--chip", "24c02=CHIP.BIN", "EEPROM.BAT"}, {});
    EXPECT_EQ(o.code, 0) << o.after();
    std::string kept = o.after();
    for (const char* text : {"Wrote", "Verify passed", "0 violations"})
        EXPECT_NE(kept.find(text), std::string::npos) << text << "\n" << kept;
}

}  // namespace

namespace {

// The sample batch file passes a failure on: the session's exit code is
// the failing PGXPROG's, and the line that says so stays on the terminal.
TEST_F(Pty, TheSampleBatchFileEndsWithTheFailuresCode) {
    std::ofstream(dir_ + "/24C02.HEX", std::ios::binary) << ":10000000FF\r\n";
    PtyOutcome o = run_in_pty(dir_, {"--speed", "max", "--chip", "24c02=CHIP.BIN", "EEPROM.BAT"}, {});
    EXPECT_EQ(o.code, 5) << o.after();
    EXPECT_NE(o.after().find("Programming FAILED"), std::string::npos) << o.after();
}

}  // namespace
