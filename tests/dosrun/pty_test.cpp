// dosrun in a pseudo-terminal, as a user runs it: the DOS prompt typed
// into (programs with --chip, DIR, EXIT), at the default speed with a
// person's pauses between keys, and what a session printed left on the
// terminal after the alternate screen goes.
#include <gtest/gtest.h>
#include <signal.h>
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
    double seconds = 0;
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
                      int limit_ms = 60000, common_test::Signals signals = {}) {
    common_test::ChildOptions options;
    options.input = common_test::Input::kTerminal;
    options.keys = keys;
    options.limit_seconds = limit_ms / 1000.0;
    options.signals = signals;
    std::vector<std::string> argv = {DOSRUN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    common_test::ChildRun run = common_test::run_child(argv, dir, options);
    PtyOutcome o;
    o.code = run.code;
    o.out = run.output;
    o.seconds = run.seconds;
    return o;
}

class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dosrun-pty-XXXXXX";
        dir_ = mkdtemp(tmpl);
        for (const char* f : {PGX21_EXE, PGXPROG_EXE, KEPVIEW_EXE})
            fs::copy_file(f, dir_ + "/" + fs::path(f).filename().string());
        for (const char* f : {"24C02.HEX", "24C02.BIN", "EEPROM.BAT"})
            fs::copy_file(std::string(SAMPLES_DIR) + "/" + f, dir_ + "/" + f);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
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

// What PGXPROG takes to write a 24C02 at the default speed, with room.
constexpr int kPgxprogWriteMs = 6000;

// Keys as a person types them: each entry waits `pause_ms` after the one
// before (the first after the start), so the PC idles at its waits between.
std::vector<Typed> at_a_persons_pace(const std::vector<std::pair<int, std::string>>& steps) {
    std::vector<Typed> keys;
    int at = 0;
    for (auto& [pause_ms, text] : steps)
        keys.push_back({at += pause_ms, text});
    return keys;
}

// The prompt at the default speed, a person's pauses between the keys,
// after programs have run: the prompt and PAUSE keep waiting after PGX21
// and PGXPROG (a resident driver and a program that ran), KEPVIEW takes its
// keys and gives the prompt back, Ctrl-C at the prompt cancels the line,
// a batch file's PAUSE after a program waits too, and EXIT ends with 0.
TEST_F(Pty, ThePromptWaitsAtAPersonsPaceAfterPrograms) {
    std::string screen;
    for (int i = 0; i < 2000; i++)
        screen += std::string(1, char('A' + i % 26)) + "\x1e";
    write("SHOTS.SCN", screen + screen);
    write("AGAIN.BAT", "PGX21 REMOVE\r\nPAUSE\r\nECHO after the pause\r\n");
    PtyOutcome o = run_in_pty(dir_, {"--chip", "24c02=CHIP.BIN"},
                              at_a_persons_pace({{1000, "PGX21 COM1\r"},
                                                 {1500, "PGXPROG 24C02 WRITE 24C02.HEX\r"},
                                                 {kPgxprogWriteMs, "PAUSE\r"},
                                                 {1200, " "},
                                                 {1200, "KEPVIEW SHOTS.SCN\r"},
                                                 {1500, "\x1b[6~"},
                                                 {1200, "\x1b"},
                                                 {1200, "DIR"},
                                                 {1200, "\x03"},
                                                 {1200, "AGAIN\r"},
                                                 {1500, "x"},
                                                 {1200, "EXIT\r"}}),
                              90000);
    EXPECT_EQ(o.code, 0) << o.out.substr(o.out.size() > 3000 ? o.out.size() - 3000 : 0);
    EXPECT_EQ(read_file(dir_ + "/CHIP.BIN"), read_file(dir_ + "/24C02.BIN"));
    std::string kept = o.after();
    for (const char* text : {"C:\\>DIR^C", "C:\\>AGAIN", "Driver uninstalled", "Press any key to continue",
                             "after the pause", "C:\\>EXIT", "0 violations"})
        EXPECT_NE(kept.find(text), std::string::npos) << text << "\n" << kept;
}

// Every session ends when asked: a batch file that loops through built-in
// commands only, one that loops through a program, and one that CALLs
// itself, each after PGXPROG wrote the chip, stopped by --max-seconds (the
// interpreter's own commands take virtual time), by each signal and by
// Ctrl-], within a second, with the terminal restored and the chip saved.
TEST_F(Pty, EveryLoopEndsWhenAsked) {
    write("NOP.COM", std::string("\xB8\x00\x4C\xCD\x21", 5));  // mov ax,4C00h; int 21h
    const std::string before = "@ECHO OFF\r\nPGX21 COM1\r\nPGXPROG 24C02 WRITE 24C02.HEX\r\n";
    write("BUILTIN.BAT", before + ":a\r\nREM round\r\nGOTO a\r\n");
    write("PROGRAM.BAT", before + ":a\r\nNOP\r\nGOTO a\r\n");
    write("CALLS.BAT", before + "CALL SELF\r\n");
    write("SELF.BAT", ":a\r\nCALL SELF\r\nGOTO a\r\n");  // loops on also where the nesting runs out
    const double kAskAt = 2.5;                           // PGXPROG is done by then
    struct Stop {
        const char* how;
        std::vector<std::string> args;
        common_test::Signals signals;
        std::vector<Typed> keys;
        int code;
        const char* says;
    } stops[] = {
        {"--max-seconds", {"--max-seconds", "5"}, {}, {}, 124, "stopped after "},
        {"SIGINT", {}, {SIGINT, 1, kAskAt}, {}, 130, "ended by Interrupt"},
        {"SIGTERM", {}, {SIGTERM, 1, kAskAt}, {}, 143, "ended by Terminated"},
        {"SIGHUP", {}, {SIGHUP, 1, kAskAt}, {}, 129, "ended by Hangup"},
        {"Ctrl-]", {}, {}, {{int(kAskAt * 1000), "\x1d"}}, 130, "ended with Ctrl-]"},
    };
    for (const char* loop : {"BUILTIN", "PROGRAM", "CALLS"}) {
        for (const Stop& stop : stops) {
            std::string what = std::string(loop) + " stopped by " + stop.how;
            fs::remove(dir_ + "/CHIP.BIN");
            std::vector<std::string> args = {"--speed", "max", "--chip", "24c02=CHIP.BIN"};
            args.insert(args.end(), stop.args.begin(), stop.args.end());
            args.push_back(loop);
            PtyOutcome o = run_in_pty(dir_, args, stop.keys, 20000, stop.signals);
            EXPECT_EQ(o.code, stop.code) << what << "\n" << o.after();
            if (stop.signals.signal || !stop.keys.empty())
                EXPECT_LT(o.seconds, kAskAt + 1.0) << what;
            size_t says = o.after().find(stop.says);
            EXPECT_NE(says, std::string::npos) << what << "\n" << o.after();
            if (stop.args.size() && says != std::string::npos)  // to the instruction
                EXPECT_GT(std::atof(o.after().c_str() + says + 14), 4.999) << what;
            EXPECT_EQ(read_file(dir_ + "/CHIP.BIN"), read_file(dir_ + "/24C02.BIN")) << what;
            // The terminal is given back: the alternate screen left, the cursor shown.
            EXPECT_NE(o.out.find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos) << what;
        }
    }
}

// KEPVIEW run alone: its own messages (a capture file too short, none at
// all) stay on the terminal after the session, the key its help screen
// waits for taken at a person's pace; the screens of a capture it showed
// (the cursor hidden) leave the terminal as it was.
TEST_F(Pty, KepviewsMessagesStayItsScreensDoNot) {
    write("EMPTY.SCN", "");
    std::string screen;
    for (int i = 0; i < 2000; i++)
        screen += "Q\x07";
    write("ONE.SCN", screen);
    struct Case {
        const char* file;
        std::vector<std::pair<int, std::string>> keys;
        const char* stays;  // "": no DOS screen stays
    } cases[] = {
        {"EMPTY.SCN", {{1000, " "}}, "Sorry dude.. Error"},
        {"NOSUCH.SCN", {{1000, " "}}, "Kan inte hitta filen"},
        {"ONE.SCN", {{1000, " "}, {1200, "\x1b"}}, ""},
    };
    for (auto& c : cases) {
        PtyOutcome o = run_in_pty(dir_, {"KEPVIEW.EXE", c.file}, at_a_persons_pace(c.keys), 20000);
        EXPECT_EQ(o.code, 0) << c.file << "\n" << o.after();
        if (*c.stays)
            EXPECT_NE(o.after().find(c.stays), std::string::npos) << c.file << "\n" << o.after();
        else
            EXPECT_EQ(o.after().find("QQQQ"), std::string::npos) << c.file << "\n" << o.after();
    }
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
