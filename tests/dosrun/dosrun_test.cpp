// dosrun end to end, keys from a pipe: exit codes, the final screen as
// text, escape sequences as extended keys, the end of input; its command
// line and bad inputs as one table; batch sessions of real programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/common/asm16.h"

using namespace asm16;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs dosrun in `dir` with `args`; `input` is a printf format for stdin.
Outcome dosrun(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "") {
    std::string err_file = dir + "/../" + fs::path(dir).filename().string() + ".err";
    std::string cmd = "cd " + quote(dir) + " && printf " + quote(input) + " | " DOSRUN_PATH;
    for (auto& a : args) cmd += " " + quote(a);
    cmd += " 2>" + quote(err_file);
    FILE* p = popen(cmd.c_str(), "r");
    Outcome o{-1, "", ""};
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    int st = pclose(p);
    o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(err_file);
    o.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    fs::remove(err_file);
    return o;
}

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string exit_with(uint8_t code) {
    Asm a;
    a.mov(AX, uint16_t(0x4C00 | code)).intr(0x21);
    return a.bytes();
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
        write(dir_ + "/KEY.COM", a.bytes());
        write(dir_ + "/EXIT7.COM", exit_with(7));
        write(dir_ + "/EXIT3.COM", exit_with(3));
        // Prints its command tail's length as a character and exits with it.
        Asm t;
        t.db({0xA0, 0x80, 0x00});  // mov al, [80h]
        t.mov(AH, 0x4C).intr(0x21);
        write(dir_ + "/TAILLEN.COM", t.bytes());
        Asm loop;
        loop.label("top").jmp("top");
        write(dir_ + "/LOOP.COM", loop.bytes());
        // Latches timer channel 0 sixteen times and exits 1 when a count was
        // odd: never in mode 3, which counts by two.
        Asm odd;
        odd.mov(CX, 16).db({0x30, 0xDB});                      // xor bl, bl
        odd.label("read").mov(AL, 0x00).db({0xE6, 0x43});      // out 43h, al: latch
        odd.db({0xE4, 0x40, 0x08, 0xC3, 0xE4, 0x40});          // in al, 40h; or bl, al; in al, 40h
        odd.loop("read").db({0x88, 0xD8, 0x24, 0x01});         // mov al, bl; and al, 1
        odd.mov(AH, 0x4C).intr(0x21);
        write(dir_ + "/ODDCOUNT.COM", odd.bytes());
        // Sleeps (STI; HLT) until the BIOS tick count has gone up by two,
        // then exits 0: only a PC whose timer interrupt ticks lets it end.
        Asm ticks;
        ticks.mov(AH, 0x00).intr(0x1A).db({0x89, 0xD3});           // mov bx, dx
        ticks.label("sleep").db({0xFB, 0xF4}).mov(AH, 0x00).intr(0x1A);  // sti; hlt
        ticks.db({0x89, 0xD0, 0x29, 0xD8, 0x3D, 0x02, 0x00});          // mov ax, dx; sub ax, bx; cmp ax, 2
        ticks.jc("sleep").mov(AX, 0x4C00).intr(0x21);
        write(dir_ + "/TICKS.COM", ticks.bytes());
    }
    void TearDown() override { fs::remove_all(dir_); }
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
        Outcome o = dosrun(dir_, {"KEY.COM"}, c.input);
        EXPECT_EQ(o.code, c.code) << c.input;
        EXPECT_EQ(o.out, "ready\n") << "the final screen as text";
    }
}

TEST_F(Dosrun, EndOfInputAndTheEscapeKeyEndTheSession) {
    Outcome o = dosrun(dir_, {"KEY.COM"}, "");
    EXPECT_EQ(o.code, 125);
    EXPECT_NE(o.err.find("input ended"), std::string::npos) << o.err;
    // Ctrl-] ends at once, even with keys behind it.
    o = dosrun(dir_, {"KEY.COM"}, "\\035q");
    EXPECT_EQ(o.code, 130);
    EXPECT_NE(o.err.find("Ctrl-]"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "ready\n");
}

// Each row: the arguments, the exit code, a word of what dosrun says, and
// nothing is created on the host.
TEST_F(Dosrun, CommandLineAndBadInputs) {
    fs::create_directory(dir_ + "/SUBDIR");
    write(dir_ + "/NOTEXE.TXT", "This is a text file.\r\n");
    write(dir_ + "/MZ2.EXE", "MZ");
    write(dir_ + "/TEXT.EXE", "not an executable at all, just words\r\n");
    write(dir_ + "/EMPTY.COM", "");
    write(dir_ + "/BIG.COM", std::string(65281, '\x90'));
    std::string hdr(0x40, '\0');  // an MZ header whose header is longer than the file
    hdr[0] = 'M', hdr[1] = 'Z', hdr[4] = 1, hdr[8] = 0x40;
    write(dir_ + "/BADHDR.EXE", hdr);
    std::string missing = dir_ + "/nonexistent/deeper";
    std::string trace = dir_ + "/t.vcd";
    std::string long_arg(140, 'x');

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string word;  // in stdout or stderr
    } cases[] = {
        {{"--help"}, 0, "usage: dosrun"},
        {{"-h"}, 0, "--max-seconds"},
        {{"--version"}, 0, "dosrun "},
        {{}, 2, "no program"},
        {{""}, 2, "empty program name"},
        {{"--bogus", "KEY.COM"}, 2, "'--bogus'"},
        {{"--profile", "pentium", "KEY.COM"}, 2, "at8 (default), 486dx2, p200"},
        {{"--profile"}, 2, "needs a value"},
        {{"--com1", "bogus", "KEY.COM"}, 2, "programmer"},
        {{"--ctrl-c", "nonsense", "KEY.COM"}, 2, "break (default), key"},
        {{"--timer-mode", "4", "KEY.COM"}, 2, "3 (default), 2"},
        {{"ODDCOUNT"}, 0, ""},
        {{"--timer-mode", "3", "ODDCOUNT"}, 0, ""},
        {{"--timer-mode=2", "ODDCOUNT"}, 1, ""},
        {{"--max-seconds", "1", "TICKS"}, 0, ""},
        {{"--max-seconds", "abc", "KEY.COM"}, 2, "greater than 0"},
        {{"--max-seconds", "-1", "KEY.COM"}, 2, "greater than 0"},
        {{"--max-seconds=0", "KEY.COM"}, 2, "greater than 0"},
        {{"--drive", "C=" + missing, "KEY.COM"}, 2, "no such directory"},
        {{"--drive", "D=" + dir_ + "/NOTEXE.TXT", "KEY.COM"}, 2, "no such directory"},
        {{"--drive", "7=" + dir_, "KEY.COM"}, 2, "A to Z"},
        {{"--screen=yes", "KEY.COM"}, 2, "takes no value"},
        {{"--trace", trace, "NONE.COM"}, 127, "no such program"},
        {{"SUBDIR"}, 126, "directory"},
        {{"./SUBDIR"}, 126, "directory"},
        {{"NOTEXE.TXT"}, 126, "not a DOS program"},
        {{"MZ2.EXE"}, 126, "not a DOS program"},
        {{"TEXT.EXE"}, 126, "MZ header"},
        {{"EMPTY.COM"}, 126, "empty"},
        {{"BIG.COM"}, 126, "65,280"},
        {{"BADHDR.EXE"}, 126, "not a DOS program"},
        {{"EXIT7"}, 7, ""},
        {{"exit7"}, 7, ""},
        {{"./exit7"}, 7, ""},
        {{"--", "EXIT7"}, 7, ""},
        {{"TAILLEN", "ab", "c"}, 5, ""},
        {{"TAILLEN", long_arg}, 126, "the first 126"},
        {{"--max-seconds", "0.01", "LOOP"}, 124, "virtual time"},
    };
    std::set<std::string> before = listing(dir_);
    for (auto& c : cases) {
        std::string shown;
        for (auto& a : c.args) shown += " [" + a + "]";
        Outcome o = dosrun(dir_, c.args);
        EXPECT_EQ(o.code, c.code) << shown << "\n" << o.err;
        EXPECT_NE((o.out + o.err).find(c.word), std::string::npos) << shown << ": " << o.out << o.err;
        if (c.code == 2 || c.code >= 124) EXPECT_NE(o.err, "") << shown << ": says what went wrong";
        EXPECT_EQ(listing(dir_), before) << shown << ": created something";
        EXPECT_FALSE(fs::exists(dir_ + "/nonexistent")) << shown;
    }
}

// One session: program lines found as DOS finds them, @, ECHO, REM, IF
// [NOT] ERRORLEVEL, PAUSE, GOTO, a line it cannot run, a resident driver
// that stays for the lines after it; the exit code is the last program's.
TEST_F(Dosrun, BatchSessionOfRealPrograms) {
    fs::copy_file(PGX21_EXE, dir_ + "/PGX21.EXE");
    write(dir_ + "/SESSION.BAT",
          "@ECHO OFF\r\n"
          "REM install, look, remove\r\n"
          "ECHO first %1\r\n"
          "PGX21 COM1\r\n"
          "IF ERRORLEVEL 1 GOTO failed\r\n"
          "EXIT7\r\n"
          "IF ERRORLEVEL 7 ECHO seven or more\r\n"
          "IF NOT ERRORLEVEL 8 GOTO skip\r\n"
          "ECHO not shown\r\n"
          ":skip\r\n"
          "NOSUCH /X\r\n"
          "PAUSE\r\n"
          "PGX21 REMOVE\r\n"
          "EXIT3\r\n"
          "GOTO end\r\n"
          ":failed\r\n"
          "ECHO the driver did not install\r\n"
          ":end\r\n");
    Outcome o = dosrun(dir_, {"--com1", "programmer", "SESSION", "hello"}, "x");
    EXPECT_EQ(o.code, 3) << o.out << o.err;
    for (const char* shown : {"first hello", "seven or more", "Bad command or file name",
                              "Press any key to continue", "Driver uninstalled"})
        EXPECT_NE(o.out.find(shown), std::string::npos) << shown << "\n" << o.out;
    for (const char* absent : {"not shown", "did not install", "ECHO"})
        EXPECT_EQ(o.out.find(absent), std::string::npos) << absent << "\n" << o.out;
    EXPECT_NE(o.err.find("SESSION.BAT line 11: Bad command or file name: NOSUCH"), std::string::npos) << o.err;

    // Without the key PAUSE waits for, the session ends as a program would.
    o = dosrun(dir_, {"--com1", "programmer", "SESSION.BAT"}, "");
    EXPECT_EQ(o.code, 125) << o.err;
}

TEST_F(Dosrun, BatchEchoesItsLinesAfterThePrompt) {
    write(dir_ + "/ECHOES.BAT", "EXIT7\r\n@EXIT3\r\n");
    Outcome o = dosrun(dir_, {"ECHOES.BAT"});
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(o.out, "\nC:\\>EXIT7\n") << "the @ line is not shown";
}
