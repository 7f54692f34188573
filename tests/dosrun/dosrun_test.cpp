// dosrun end to end, keys from a pipe: exit codes, the final screen as
// text, escape sequences as extended keys, the end of input; its command
// line and bad inputs as one table; batch sessions of real programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/common/asm16.h"
#include "tests/common/child_process.h"

using namespace asm16;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs dosrun in `dir` with `args`; `input` is a printf format for stdin.
Outcome dosrun(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "") {
    std::string err_file = dir + "/../" + fs::path(dir).filename().string() + ".err";
    std::string cmd = "cd " + quote(dir) + " && printf " + quote(input) + " | " DOSRUN_PATH;
    for (auto& a : args)
        cmd += " " + quote(a);
    cmd += " 2>" + quote(err_file);
    FILE* p = popen(cmd.c_str(), "r");
    Outcome o{-1, "", ""};
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        o.out.append(buf, n);
    int st = pclose(p);
    o.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(err_file);
    o.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    fs::remove(err_file);
    return o;
}

// dosrun with `args` in `dir`, its input as `options` say, stderr apart;
// a dosrun still running after `limit_ms` is killed (code -1) and its
// stderr begins by saying so.
common_test::ChildRun run_dosrun(const std::string& dir, const std::vector<std::string>& args,
                                 common_test::ChildOptions options, int limit_ms) {
    std::vector<std::string> argv = {DOSRUN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    options.limit_seconds = limit_ms / 1000.0;
    options.stderr_apart = true;
    common_test::ChildRun run = common_test::run_child(argv, dir, options);
    if (run.timed_out)
        run.err = "still running after " + std::to_string(limit_ms) + " ms; " + run.err;
    return run;
}

// dosrun with its input a pipe the test holds open, as a user's terminal
// with no key typed: `keys` are written `keys_after_ms` after the start,
// the pipe closes only after dosrun ended.
struct OpenOutcome {
    int code;
    std::string err;
    double seconds;
};

OpenOutcome dosrun_open_input(const std::string& dir, const std::vector<std::string>& args,
                              const std::string& keys = "", int keys_after_ms = 0, int limit_ms = 20000) {
    common_test::ChildOptions options;
    options.input = common_test::Input::kPipe;
    if (!keys.empty())
        options.keys = {{keys_after_ms, keys}};
    common_test::ChildRun run = run_dosrun(dir, args, options, limit_ms);
    return {run.code, run.err, run.seconds};
}

// dosrun with keys typed over time, as a user types them: each entry is
// written `ms` after the start, the input ends after the last. Returns the
// exit code with stdout (the final screen) and stderr.
using common_test::Typed;
Outcome dosrun_typing(const std::string& dir, const std::vector<std::string>& args, const std::vector<Typed>& keys,
                      int limit_ms = 30000) {
    common_test::ChildOptions options;
    options.input = common_test::Input::kPipeEndsAtLast;
    options.keys = keys;
    common_test::ChildRun run = run_dosrun(dir, args, options, limit_ms);
    return {run.code, run.output, run.err};
}

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(dir))
        names.insert(e.path().string());
    return names;
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string exit_with(uint8_t code) {
    Asm a;
    a.mov(AX, uint16_t(0x4C00 | code)).intr(0x21);
    return a.bytes();
}

// Prints a line, reads one key and exits with its scan code.
std::string key_program() {
    Asm a;
    a.mov_label(DX, "msg").mov(AH, 0x09).intr(0x21);
    a.mov(AH, 0x00).intr(0x16);
    a.db({0x88, 0xE0});  // mov al, ah
    a.mov(AH, 0x4C).intr(0x21);
    a.label("msg").str("ready\r\n$");
    return a.bytes();
}

// Prints its command tail's length as a character and exits with it.
std::string tail_length_program() {
    Asm t;
    t.db({0xA0, 0x80, 0x00});  // mov al, [80h]
    t.mov(AH, 0x4C).intr(0x21);
    return t.bytes();
}

std::string endless_loop_program() {
    Asm loop;
    loop.label("top").jmp("top");
    return loop.bytes();
}

// Latches timer channel 0 sixteen times and exits 1 when a count was
// odd: never in mode 3, which counts by two.
std::string odd_count_program() {
    Asm odd;
    odd.mov(CX, 16).db({0x30, 0xDB});                  // xor bl, bl
    odd.label("read").mov(AL, 0x00).db({0xE6, 0x43});  // out 43h, al: latch
    odd.db({0xE4, 0x40, 0x08, 0xC3, 0xE4, 0x40});      // in al, 40h; or bl, al; in al, 40h
    odd.loop("read").db({0x88, 0xD8, 0x24, 0x01});     // mov al, bl; and al, 1
    odd.mov(AH, 0x4C).intr(0x21);
    return odd.bytes();
}

// Sleeps (STI; HLT) until the BIOS tick count has gone up by two,
// then exits 0: only a PC whose timer interrupt ticks lets it end.
std::string ticks_program() {
    Asm ticks;
    ticks.mov(AH, 0x00).intr(0x1A).db({0x89, 0xD3});                 // mov bx, dx
    ticks.label("sleep").db({0xFB, 0xF4}).mov(AH, 0x00).intr(0x1A);  // sti; hlt
    ticks.db({0x89, 0xD0, 0x29, 0xD8, 0x3D, 0x02, 0x00});            // mov ax, dx; sub ax, bx; cmp ax, 2
    ticks.jc("sleep").mov(AX, 0x4C00).intr(0x21);
    return ticks.bytes();
}

// "Press a key within 18 ticks": polls int 16h AH=01 against the
// BIOS tick count; exits 0 on timeout, 1 on a key.
std::string within_program() {
    Asm within;
    within.mov(AH, 0x00).intr(0x1A).mov_rr(BX, DX);
    within.label("poll").mov(AH, 0x01).intr(0x16).jnz("key");
    within.mov(AH, 0x00).intr(0x1A).mov_rr(AX, DX).db({0x29, 0xD8, 0x3D, 18, 0x00});  // sub ax, bx; cmp ax, 18
    within.jc("poll");
    exit(within, 0);
    within.label("key");
    exit(within, 1);
    return within.bytes();
}

// Idles in HLT between looks at the keyboard (int 16h AH=01); exits 1
// on a key.
std::string idle_program() {
    Asm idle;
    idle.label("poll").mov(AH, 0x01).intr(0x16).jnz("key");
    idle.db({0xFB, 0xF4}).jmp("poll");  // sti; hlt
    idle.label("key");
    exit(idle, 1);
    return idle.bytes();
}

// Blocks in a key wait (int 16h AH=00 or DOS's 08h) while its int 1Ch
// handler counts ticks and stuffs 'T' (int 16h AH=05) at the third;
// exits with the key's character, the vector given back.
std::string stuffer_program(uint8_t wait_int, uint8_t wait_fn) {
    Asm stuff;
    stuff.mov(AX, 0x351C).intr(0x21).store("old", BX).mov_ax_es().store("old_seg", AX);
    stuff.mov(AX, 0x251C).mov_label(DX, "tick").intr(0x21);
    stuff.mov(AH, wait_fn).intr(wait_int).push(AX);
    stuff.db({0x1E}).load(DX, "old").load(AX, "old_seg").mov_ds_ax();  // push ds
    stuff.mov(AX, 0x251C).intr(0x21).db({0x1F});                       // pop ds
    stuff.pop(AX).mov(AH, 0x4C).intr(0x21);
    stuff.label("tick").push(AX).cs().load(AX, "count").inc(AX).cs().store("count", AX);
    stuff.db({0x3D, 0x03, 0x00}).jnz("done");  // cmp ax, 3
    stuff.push(CX).mov(AH, 0x05).mov(CX, 0x1454).intr(0x16).pop(CX);
    stuff.label("done").pop(AX).iret();
    stuff.label("old").dw(0).label("old_seg").dw(0).label("count").dw(0);
    return stuff.bytes();
}

class Dosrun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dosrun-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        const std::pair<const char*, std::string> programs[] = {
            {"KEY.COM", key_program()},
            {"EXIT7.COM", exit_with(7)},
            {"EXIT3.COM", exit_with(3)},
            {"TAILLEN.COM", tail_length_program()},
            {"LOOP.COM", endless_loop_program()},
            {"ODDCOUNT.COM", odd_count_program()},
            {"TICKS.COM", ticks_program()},
            {"WITHIN.COM", within_program()},
            {"IDLE.COM", idle_program()},
            {"STUFF.COM", stuffer_program(0x16, 0x00)},
            {"STUFF21.COM", stuffer_program(0x21, 0x08)},
        };
        for (const auto& [name, bytes] : programs)
            write(dir_ + "/" + name, bytes);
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

// A program waiting for a key while the input stays open and no key comes
// still sees the timer tick, virtual time keeping pace with the wall clock;
// a key still comes at once, --max-seconds still ends the wait.
TEST_F(Dosrun, TheTimerTicksWhileAProgramWaitsForAKey) {
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        int keys_after_ms;
        int code;
        double min_seconds;  // wall time the ticks waited for need
        std::string says;
    } cases[] = {
        {{"WITHIN.COM"}, "", 0, 0, 0.9, ""},  // 18 ticks: at least 17 whole ones
        {{"--speed", "real", "WITHIN.COM"}, "", 0, 0, 0.9, ""},
        {{"--speed", "real", "IDLE.COM"}, "x", 300, 1, 0.3, ""},
        {{"WITHIN.COM"}, "x", 300, 1, 0, ""},
        {{"STUFF.COM"}, "", 0, 'T', 0.1, ""},
        {{"STUFF21.COM"}, "", 0, 'T', 0.1, ""},
        {{"--max-seconds", "1", "KEY.COM"}, "", 0, 124, 0.9, "--max-seconds"},
        // The interpreter's waits after a program: PAUSE keeps waiting, a
        // key goes on, the limit ends the wait.
        {{"--speed", "real", "AFTER.BAT"}, "x", 1200, 7, 1.1, ""},
        {{"--speed", "real", "--max-seconds", "1", "AFTER.BAT"}, "", 0, 124, 0.9, "--max-seconds"},
    };
    write(dir_ + "/AFTER.BAT", "EXIT3\r\nPAUSE\r\nEXIT7\r\n");
    for (auto& c : cases) {
        std::string what = c.args.back() + (c.keys.empty() ? "" : " with a key");
        OpenOutcome o = dosrun_open_input(dir_, c.args, c.keys, c.keys_after_ms);
        EXPECT_EQ(o.code, c.code) << what << ": " << o.err;
        EXPECT_GE(o.seconds, c.min_seconds) << what;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << what << ": " << o.err;
    }
    // At the end of the input the wait ends the session as before.
    Outcome o = dosrun(dir_, {"WITHIN.COM"}, "");
    EXPECT_EQ(o.code, 125);
    EXPECT_NE(o.err.find("input ended while the program waits for a key"), std::string::npos) << o.err;
}

// --speed real: a busy program takes the wall-clock time its virtual time
// says (half a second here); --speed max lets it run ahead.
TEST_F(Dosrun, RealSpeedKeepsPaceWithTheWallClock) {
    OpenOutcome o = dosrun_open_input(dir_, {"--speed", "real", "--max-seconds", "0.5", "LOOP"}, "", 0);
    EXPECT_EQ(o.code, 124) << o.err;
    EXPECT_GE(o.seconds, 0.45);
    EXPECT_EQ(dosrun(dir_, {"--speed", "max", "--max-seconds", "0.5", "LOOP"}).code, 124);
    // A program that sleeps in HLT until two ticks have passed: at least
    // one whole tick, 55 ms, of wall-clock time.
    o = dosrun_open_input(dir_, {"--speed", "real", "TICKS"}, "", 0);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_GE(o.seconds, 0.05);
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
    std::string cut("MZ\0\0\1\0\0\0\2", 9);  // a 32-byte header in a 28-byte file
    cut.resize(28, '\0');
    write(dir_ + "/CUT.EXE", cut);
    std::string huge(2049 * 512, '\xF4');  // an image of 1 MiB and more
    huge.replace(0, 32, std::string(32, '\0'));
    huge[0] = 'M', huge[1] = 'Z', huge[4] = char(2049 & 0xFF), huge[5] = char(2049 >> 8), huge[8] = 2;
    write(dir_ + "/HUGE.EXE", huge);
    write(dir_ + "/README.TXT", "words\r\n");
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
        {{}, 125, "C:\\>"},  // the prompt, until the input ends
        {{"command"}, 125, "C:\\>"},
        {{""}, 2, "empty program name"},
        {{"--bogus", "KEY.COM"}, 2, "'--bogus'"},
        {{"--profile", "pentium", "KEY.COM"}, 2, "at8 (default), 486dx2, p200"},
        {{"--profile"}, 2, "needs a value"},
        {{"--com1", "bogus", "KEY.COM"}, 2, "programmer"},
        {{"--ctrl-c", "nonsense", "KEY.COM"}, 2, "break (default), key"},
        {{"--timer-mode", "4", "KEY.COM"}, 2, "3 (default), 2"},
        {{"--speed", "fast", "KEY.COM"}, 2, "real, max"},
        {{"ODDCOUNT"}, 0, ""},
        {{"--timer-mode", "3", "ODDCOUNT"}, 0, ""},
        {{"--timer-mode=2", "ODDCOUNT"}, 1, ""},
        {{"--max-seconds", "1", "TICKS"}, 0, ""},
        {{"--max-seconds", "abc", "KEY.COM"}, 2, "--max-seconds abc: give a number of seconds greater than 0"},
        {{"--max-seconds", "5e-13", "LOOP"}, 2, "picoseconds"},
        {{"--max-seconds", "1e-300", "LOOP"}, 2, "picoseconds"},
        {{"--max-seconds", "2e7", "LOOP"}, 2, "at most 9000000"},
        {{"--max-seconds", "1e308", "LOOP"}, 2, "at most 9000000"},
        {{"--max-seconds", "1e-12", "LOOP"}, 124, "virtual time"},
        {{"--max-seconds", "-1", "KEY.COM"}, 2, "greater than 0"},
        {{"--max-seconds=0", "KEY.COM"}, 2, "greater than 0"},
        {{"--drive", "C=" + missing, "KEY.COM"}, 2, "no such directory"},
        {{"--drive", "D=" + dir_ + "/NOTEXE.TXT", "KEY.COM"}, 2, "no such directory"},
        {{"--drive", "7=" + dir_, "KEY.COM"}, 2, "--drive 7=" + dir_ + ": give X=DIR, X a drive letter from A to Z"},
        {{"--screen=yes", "KEY.COM"}, 2, "takes no value"},
        {{"--trace", trace, "NONE.COM"}, 127, "no such program"},
        {{"SUBDIR"}, 126, "directory"},
        {{"./SUBDIR"}, 126, "directory"},
        {{"NOTEXE.TXT"}, 126, "not a DOS program"},
        {{"README.TXT"}, 126, "only .COM, .EXE and .BAT files run"},
        {{"--max-seconds", "0.05", "CUT.EXE"}, 124, "virtual time"},  // DOS runs it, with nothing loaded
        {{"HUGE.EXE"}, 126, "not enough memory"},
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
        for (auto& a : c.args)
            shown += " [" + a + "]";
        Outcome o = dosrun(dir_, c.args);
        EXPECT_EQ(o.code, c.code) << shown << "\n" << o.err;
        EXPECT_NE((o.out + o.err).find(c.word), std::string::npos) << shown << ": " << o.out << o.err;
        if (c.code == 2 || c.code >= 124)
            EXPECT_NE(o.err, "") << shown << ": says what went wrong";
        EXPECT_EQ(listing(dir_), before) << shown << ": created something";
        EXPECT_FALSE(fs::exists(dir_ + "/nonexistent")) << shown;
    }
}

// --max-seconds stops at the limit to the instruction (a jump costs well
// under a microsecond), not at the next slice or tick.
TEST_F(Dosrun, MaxSecondsStopsAtTheLimit) {
    for (const char* limit : {"0.000001", "0.05", "0.1", "1.5"}) {
        Outcome o = dosrun(dir_, {"--max-seconds", limit, "LOOP"});
        EXPECT_EQ(o.code, 124) << limit;
        size_t at = o.err.find("stopped after ");
        ASSERT_NE(at, std::string::npos) << o.err;
        double stopped = std::atof(o.err.c_str() + at + 14);
        EXPECT_LE(stopped, std::atof(limit)) << o.err;
        EXPECT_GT(stopped, std::atof(limit) - 1e-6) << o.err;
    }
}

// With its input at the end from the start, real speed still keeps pace
// with the wall clock.
TEST_F(Dosrun, RealSpeedWithNoInput) {
    auto start = std::chrono::steady_clock::now();
    Outcome o = dosrun(dir_, {"--speed", "real", "--max-seconds", "0.5", "LOOP"}, "");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.code, 124) << o.err;
    EXPECT_GE(seconds, 0.45);
}

// KEPVIEW's Del writes the screens left to a new file, erases the viewed
// one and renames the new file to its DOS name: the user's file keeps its
// own name, also a long one or one in lower case.
TEST_F(Dosrun, KepviewDelKeepsTheUsersFileName) {
    fs::copy_file(KEPVIEW_EXE, dir_ + "/KEPVIEW.EXE");
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {{"Session shots.scn", "SESSIO~1.SCN"}, {"lower.scn", "LOWER.SCN"}};
    for (auto& c : cases) {
        std::string shots = dir_ + "/my shots";
        fs::create_directories(shots);
        std::string three;
        for (char k : {'a', 'b', 'c'})
            three += std::string(4000, k);
        write(shots + "/" + c.host, three);
        // PgDn (past the title), Del (the first screen), Esc.
        Outcome o = dosrun(dir_, {"--drive", "C=" + shots, dir_ + "/KEPVIEW.EXE", c.dos}, "\\033[6~\\033[3~\\033");
        EXPECT_EQ(o.code, 0) << c.host << ": " << o.err;
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(shots))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{c.host}) << c.host;
        std::ifstream f(shots + "/" + c.host, std::ios::binary);
        std::string left((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(left == std::string(4000, 'b') + std::string(4000, 'c')) << c.host << ": " << left.size();
        fs::remove_all(shots);
    }
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The chip file and the trace are checked before anything runs, and
// replaced whole at the end however the session ends, with the old file's
// mode; a missing or empty chip file is a blank chip.
TEST_F(Dosrun, ChipFileAndTraceAreCheckedAndReplacedWhole) {
    fs::create_directory(dir_ + "/SUBDIR");
    std::string out = dir_ + "/out";
    fs::create_directory(out);
    const std::string blank(256, '\xFF'), kept(256, '\x5A');
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string file;  // in out/: its bytes before ("-": none)
        mode_t mode;
        int code;
        std::string says;
        std::string after;  // its bytes after
    } cases[] = {
        {{"--chip", "24c02=ro.bin"}, "", kept, 0444, 2, "ro.bin is read-only", kept},
        {{"--chip", "24c02=" + dir_ + "/nonexistent/x.bin"}, "", "-", 0, 2, "no such directory", "-"},
        {{"--chip", "24c02=" + dir_ + "/SUBDIR"}, "", "-", 0, 2, "is a directory", "-"},
        {{"--chip", "24c02=short.bin"}, "", "0123456789", 0644, 2, "", "0123456789"},
        {{"--chip", "24x02=c.bin"}, "", "-", 0, 2, "give one of: 24c01, 24c02", "-"},
        {{"--trace", dir_ + "/SUBDIR"}, "", "-", 0, 2, "is a directory", "-"},
        {{"--trace", dir_ + "/nonexistent/t.vcd"}, "", "-", 0, 2, "no such directory", "-"},
        {{"--chip", "24c02=new.bin", "--max-seconds", "0.01"}, "", "-", 0, 124, "", blank},
        {{"--chip", "24C02=empty.bin", "--max-seconds", "0.01"}, "", "", 0600, 124, "", blank},
        {{"--chip", "24c02=kept.bin", "--max-seconds", "0.01"}, "", kept, 0640, 124, "", kept},
        {{"--chip", "24c02=quit.bin"}, "\\035", kept, 0600, 130, "Ctrl-]", kept},
    };
    for (auto& c : cases) {
        std::string shown;
        for (auto& a : c.args)
            shown += " " + a;
        std::string name = c.args[1].substr(c.args[1].find('=') + 1);
        std::string path = out + "/" + name;
        if (c.file != "-") {
            write(path, c.file);
            fs::permissions(path, fs::perms(c.mode));
        }
        std::vector<std::string> args = {"--drive", "C=" + dir_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir_ + "/LOOP.COM");
        std::string cmd_dir = out;  // relative chip files are in out/
        Outcome o = dosrun(cmd_dir, args, c.input);
        EXPECT_EQ(o.code, c.code) << shown << "\n" << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << shown << "\n" << o.err;
        if (c.after == "-") {
            EXPECT_FALSE(fs::exists(path)) << shown;
        } else {
            EXPECT_EQ(read_all(path), c.after) << shown;
            if (c.file != "-" && c.mode)
                EXPECT_EQ(fs::status(path).permissions(), fs::perms(c.mode)) << shown;
        }
        EXPECT_FALSE(fs::exists(dir_ + "/nonexistent")) << shown;
        std::set<std::string> left;
        for (auto& e : fs::directory_iterator(out))
            left.insert(e.path().filename().string());
        for (auto& n : left)
            EXPECT_EQ(n.find(".dosrun-"), std::string::npos) << shown << ": left " << n;
        fs::remove_all(out);
        fs::create_directory(out);
    }
}

// Options that contradict each other, one output file given twice (under
// any of its names) and inputs larger than they can be are refused before
// anything runs, each with a sentence, quickly (a 1 GiB file is not read).
TEST_F(Dosrun, ContradictionsAndOversizedInputsAreRefusedAtOnce) {
    std::string out = dir_ + "/out";
    fs::create_directory(out);
    fs::create_directory(out + "/sub");
    write(out + "/SAME.BIN", std::string(256, '\x5A'));
    fs::create_hard_link(out + "/SAME.BIN", out + "/HARD.BIN");
    fs::create_symlink("SAME.BIN", out + "/LINK.BIN");
    write(out + "/GIANT.BIN", "");
    fs::resize_file(out + "/GIANT.BIN", 1ull << 30);  // sparse
    write(out + "/GIANT.COM", "");
    fs::resize_file(out + "/GIANT.COM", 1ull << 30);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--com1", "none", "--chip", "24c02=c.bin", "LOOP"}, 2, "--chip puts the chip behind the programmer on COM1"},
        {{"--chip", "24c02=c.bin", "--com1", "none", "LOOP"}, 2, "--chip puts the chip behind the programmer on COM1"},
        {{"--chip", "24c02=a.bin", "--chip", "24c04=b.bin", "LOOP"}, 2, "--chip given twice"},
        {{"--violations-all", "LOOP"}, 2, "--violations-all lists the breaches of a --chip"},
        {{"--chip", "24c02=SAME.BIN", "--trace", "SAME.BIN", "LOOP"}, 2, "one file"},
        {{"--chip", "24c02=SAME.BIN", "--trace", "./sub/../SAME.BIN", "LOOP"}, 2, "one file"},
        {{"--chip", "24c02=SAME.BIN", "--trace", "HARD.BIN", "LOOP"}, 2, "one file"},
        {{"--chip", "24c02=LINK.BIN", "--trace", "SAME.BIN", "LOOP"}, 2, "one file"},
        {{"--chip", "24c02=new.bin", "--trace", out + "/sub/../new.bin", "LOOP"}, 2, "one file"},
        {{"--chip", "24c02=GIANT.BIN", "LOOP"}, 2, "1073741824 bytes"},
        {{"GIANT.COM"}, 126, "65,280"},
    };
    for (auto& c : cases) {
        std::string shown;
        for (auto& a : c.args)
            shown += " " + a;
        std::vector<std::string> args = {"--drive", "C=" + dir_, "--max-seconds", "0.01"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (args.back() == "GIANT.COM")
            args.back() = out + "/GIANT.COM";
        auto start = std::chrono::steady_clock::now();
        Outcome o = dosrun(out, args);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(o.code, c.code) << shown << "\n" << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << shown << "\n" << o.err;
        EXPECT_LT(seconds, 3) << shown << ": read what it refuses";
        EXPECT_EQ(read_all(out + "/SAME.BIN"), std::string(256, '\x5A')) << shown;
        for (const char* made : {"c.bin", "a.bin", "b.bin", "new.bin"})
            EXPECT_FALSE(fs::exists(out + "/" + made)) << shown << ": made " << made;
    }
}

// A chip file whose name is as long as the file system allows is written:
// the temporary file beside it has a short name of its own.
TEST_F(Dosrun, AChipFileOfTheLongestNameIsSaved) {
    std::string name = std::string(251, 'c') + ".bin";
    Outcome o = dosrun(dir_, {"--chip", "24c02=" + name, "--max-seconds", "0.01", "LOOP"});
    EXPECT_EQ(o.code, 124) << o.err;
    EXPECT_EQ(read_all(dir_ + "/" + name), std::string(256, '\xFF'));
}

// A chip addressed as another kind (a 24C02 read as a 16F84A): PGXPROG
// ends with 3, and the rule breaches the chip saw are summed up as made on
// a chip that never answered, not as the timing faults of a session of its
// own kind. Read as its own kind, the same chip has no such note.
TEST_F(Dosrun, BreachesOfAChipThatNeverAnsweredAreSaidToBeSo) {
    fs::copy_file(PGX21_EXE, dir_ + "/PGX21.EXE");
    fs::copy_file(PGXPROG_EXE, dir_ + "/PGXPROG.EXE");
    const struct {
        const char* device;
        int code;
        bool note;
    } cases[] = {{"16F84A", 3, true}, {"24C02", 0, false}};
    for (const auto& c : cases) {
        write(dir_ + "/RUN.BAT", std::string("PGX21 COM1\r\nPGXPROG ") + c.device + " READ OUT.HEX\r\n");
        Outcome o = dosrun(dir_, {"--chip", "24c02=CHIP.BIN", "RUN.BAT"});
        EXPECT_EQ(o.code, c.code) << c.device << "\n" << o.out << o.err;
        bool note = o.err.find("the 24c02 never answered") != std::string::npos;
        EXPECT_EQ(note, c.note) << c.device << "\n" << o.err;
        fs::remove(dir_ + "/CHIP.BIN");
    }
}

// --help fits 80 columns and names what the README's tables name.
TEST_F(Dosrun, HelpFitsEightyColumns) {
    Outcome o = dosrun(dir_, {"--help"});
    EXPECT_EQ(o.code, 0);
    std::istringstream lines(o.out);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 80u) << line;
    for (const char* word : {"lock=off", "serial port", "--violations-all"})
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
    EXPECT_NE(o.out.find("serial port", o.out.find("  126  ")), std::string::npos) << "under exit 126";
}

// A signal ends the session with the chip's contents and the trace saved;
// a chip file that cannot be written at the end ends with 123.
TEST_F(Dosrun, SessionsEndedFromOutsideKeepTheirFiles) {
    std::string out = dir_ + "/out";
    fs::create_directory(out);
    common_test::ChildOptions options;
    options.signals = {SIGTERM, 1, 1.0};  // once its handlers are in place, even on a busy machine
    common_test::ChildRun run = run_dosrun(
        dir_, {"--speed", "real", "--chip", "24c02=" + out + "/c.bin", "--trace", out + "/t.vcd", dir_ + "/LOOP.COM"},
        options, 60000);
    EXPECT_EQ(run.code, 143) << run.err;
    EXPECT_EQ(read_all(out + "/c.bin"), std::string(256, '\xFF'));
    std::string vcd = read_all(out + "/t.vcd");
    EXPECT_NE(vcd.find("$enddefinitions"), std::string::npos);
    EXPECT_EQ(vcd.back(), '\n');

    // The chip file's directory goes away during the session.
    std::string cmd = "cd " + quote(dir_) +
                      " && (" DOSRUN_PATH " --speed real --max-seconds 0.6 --chip 24c02=out/c.bin"
                      " LOOP.COM </dev/null >/dev/null 2>err.txt & sleep 0.3; rm -rf out; wait $!)";
    int rc = system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 123);
    std::string err = read_all(dir_ + "/err.txt");
    EXPECT_NE(err.find("cannot write out/c.bin"), std::string::npos) << err;
}

// Under a file-size limit (setrlimit(RLIMIT_FSIZE) in the child, by
// prlimit) writes fail instead of dosrun ending with SIGXFSZ: the chip
// file and the trace end with 123 and their old state, COPY says
// "Insufficient disk space" as DOS says it for a write that falls short,
// and no temporary file is left behind.
TEST_F(Dosrun, AFileSizeLimitFailsWritesNotDosrun) {
    fs::copy_file(PGX21_EXE, dir_ + "/PGX21.EXE");
    write(dir_ + "/P21.BAT", "@ECHO OFF\r\nPGX21 COM1\r\nPGX21 REMOVE\r\n");
    write(dir_ + "/BIG.DAT", std::string(3000, 'b'));
    write(dir_ + "/OLD.VCD", "old trace\n");
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        int code;
        std::string says;
    } cases[] = {
        {{"--chip", "24c16=C16.BIN", "--max-seconds", "0.01", "LOOP.COM"}, "", 123, "File too large"},
        {{"--com1", "programmer", "--trace", "OLD.VCD", "P21.BAT"}, "", 123, "OLD.VCD"},
        {{}, "COPY BIG.DAT COPY.DAT\rEXIT\r", 0, "Insufficient disk space"},
    };
    std::set<std::string> before = listing(dir_);
    for (auto& c : cases) {
        std::vector<std::string> args = {"--fsize=400", DOSRUN_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        common_test::ChildOptions options;
        options.input = common_test::Input::kPipeEndsAtLast;
        options.keys = {{0, c.keys}};
        options.limit_seconds = 30;
        args.insert(args.begin(), "prlimit");
        common_test::ChildRun run = common_test::run_child(args, dir_, options);
        std::string what = c.args.empty() ? "COPY" : c.args[0];
        EXPECT_EQ(run.code, c.code) << what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << what << "\n" << run.output;
        EXPECT_EQ(listing(dir_), before) << what << "\n" << run.output;
    }
    EXPECT_EQ(read_all(dir_ + "/OLD.VCD"), "old trace\n");
}

// One session: program lines found as DOS finds them, @, ECHO, REM, IF
// [NOT] ERRORLEVEL, PAUSE, GOTO, a line it cannot run, a resident driver
// that stays for the lines after it; the exit code is the last program's.
TEST_F(Dosrun, BatchSessionOfRealPrograms) {
    fs::copy_file(PGX21_EXE, dir_ + "/PGX21.EXE");
    write(dir_ + "/SESSION.BAT", "@ECHO OFF\r\n"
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
    for (const char* shown : {"first hello", "seven or more", "Bad command or file name", "Press any key to continue",
                              "Driver uninstalled"})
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

// Writes "dos line" thirty times through int 21h 09h.
std::string lines_program() {
    Asm a;
    a.mov(CX, 30).label("next").mov_label(DX, "msg").mov(AH, 0x09).intr(0x21).loop("next");
    a.mov(AX, 0x4C00).intr(0x21);
    a.label("msg").str("dos line\r\n$");
    return a.bytes();
}

// With stdout not a terminal, the log holds every row the screen showed,
// in order: the interpreter's lines and a program's int 21h writes that
// scrolled off, what CLS wiped, the rest at the end; KEPVIEW's help text
// and each screen it showed (typed at a person's pace) once. --screen
// gives the final screen only.
TEST_F(Dosrun, ALogKeepsEveryLine) {
    fs::copy_file(KEPVIEW_EXE, dir_ + "/KEPVIEW.EXE");
    write(dir_ + "/LINES.COM", lines_program());
    std::string batch = "@ECHO OFF\r\n", logged;
    for (int i = 0; i < 30; i++) {
        batch += "ECHO line " + std::to_string(i) + "\r\n";
        logged += "line " + std::to_string(i) + "\n";
    }
    for (int i = 0; i < 30; i++)
        logged += "dos line\n";
    write(dir_ + "/MANY.BAT", batch + "LINES\r\nCLS\r\nECHO after cls\r\n");
    Outcome o = dosrun(dir_, {"MANY"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, logged + "after cls\n");
    o = dosrun(dir_, {"--screen", "MANY"});
    EXPECT_EQ(o.out, "after cls\n");
    // A log that cannot be written is not a success.
    int rc = system(("cd " + quote(dir_) + " && " DOSRUN_PATH " MANY </dev/null >/dev/full 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 123);

    std::string one, two;
    for (int i = 0; i < 2000; i++)
        one += "1\x07", two += "2\x07";
    write(dir_ + "/TWO.SCN", one + two);
    o = dosrun_typing(dir_, {"KEPVIEW", "TWO.SCN"}, {{600, "\x1b[6~"}, {1200, "\x1b[6~"}, {1800, "\x1b"}});
    EXPECT_EQ(o.code, 0) << o.err;
    std::string row1(80, '1'), row2(80, '2'), screens;
    for (int i = 0; i < 25; i++)
        screens += row1 + "\n";
    for (int i = 0; i < 25; i++)
        screens += row2 + "\n";
    size_t help = o.out.find("Press Esc to Exit, or any other to start viewing\n");
    EXPECT_NE(help, std::string::npos) << o.out;
    EXPECT_EQ(o.out.substr(help == std::string::npos ? 0 : help + 49), screens) << o.out;
}

// Ctrl-C (Ctrl-Break) ends a program in a batch file, and the batch file
// asks, as COMMAND.COM asks: N goes on with the next line, Y ends it.
TEST_F(Dosrun, CtrlCInABatchFileAsksWhetherToEndIt) {
    Asm a;
    a.mov(AH, 0x08).intr(0x21);  // a key through DOS, which sees Ctrl-C
    a.mov(AX, 0x4C05).intr(0x21);
    write(dir_ + "/WAITDOS.COM", a.bytes());
    write(dir_ + "/B.BAT", "@ECHO OFF\r\nWAITDOS\r\nECHO after one\r\nWAITDOS\r\nECHO not reached\r\n");
    Outcome o = dosrun_typing(dir_, {"B"}, {{400, "\x03"}, {900, "n"}, {1400, "\x03"}, {1900, "y"}, {2400, ""}});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("^C\nTerminate batch job (Y/N)? N\nafter one\n^C\nTerminate batch job (Y/N)? Y"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("not reached"), std::string::npos) << o.out;
}

// PAUSE waits through DOS: the timer ticks and DOS idles meanwhile, so
// KEPCAP, resident, writes the screen of each PrtSc pressed at a PAUSE.
TEST_F(Dosrun, KepcapSavesAScreenAtEachPause) {
    fs::copy_file(KEPCAP_EXE, dir_ + "/KEPCAP.EXE");
    write(dir_ + "/SHOTS.BAT", "@ECHO OFF\r\nKEPCAP C:\\SHOTS.SCN\r\nECHO one\r\nPAUSE\r\nECHO two\r\nPAUSE\r\n"
                               "ECHO three\r\nPAUSE\r\nKEPCAP /U\r\n");
    const std::string kF12 = "\x1b[24~";
    Outcome o = dosrun_typing(dir_, {"SHOTS"},
                              {{600, kF12}, {1100, " "}, {1600, kF12}, {2100, " "}, {2600, kF12}, {3100, " "}});
    EXPECT_EQ(o.code, 0) << o.err << o.out;
    std::ifstream f(dir_ + "/SHOTS.SCN", std::ios::binary);
    std::string shots((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(shots.size(), 3u * 4000) << o.out;
    // Each screen is the one on display at its PAUSE.
    for (int i = 0; i < 3; i++) {
        std::string text;
        for (size_t c = 0; c < 2000; c++)
            text.push_back(shots[size_t(i) * 4000 + c * 2]);
        EXPECT_NE(text.find(i == 0 ? "one" : i == 1 ? "two" : "three"), std::string::npos) << i;
        if (i < 2)
            EXPECT_EQ(text.find(i == 0 ? "two" : "three"), std::string::npos) << i;
    }
}

// A tone on the speaker is named on stderr: BEL through the console, and
// a program's own tone on timer channel 2.
TEST_F(Dosrun, SpeakerTonesAreNamed) {
    Asm a;
    a.mov(AL, 0xB6).db({0xE6, 0x43});
    a.mov(AX, 2386).db({0xE6, 0x42}).db({0x88, 0xE0, 0xE6, 0x42});  // 500 Hz
    a.db({0xE4, 0x61, 0x0C, 0x03, 0xE6, 0x61});                     // on
    a.sti().hlt().hlt();
    a.db({0xE4, 0x61, 0x24, 0xFC, 0xE6, 0x61});  // off
    a.mov(AX, 0x4C00).intr(0x21);
    write(dir_ + "/TONE.COM", a.bytes());
    write(dir_ + "/BELL.BAT", "@ECHO OFF\r\nECHO ring\x07\r\nTONE\r\n");
    Outcome o = dosrun(dir_, {"BELL"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("dosrun: speaker 896 Hz for 0.50 s at "), std::string::npos) << o.err;
    // Two HLTs: from one to two ticks (55 to 110 ms), as the first one falls.
    size_t at = o.err.find("dosrun: speaker 500 Hz for ");
    ASSERT_NE(at, std::string::npos) << o.err;
    double length = std::atof(o.err.c_str() + at + 27);
    EXPECT_GE(length, 0.05) << o.err;
    EXPECT_LE(length, 0.11) << o.err;
}

// The prompt's file commands on a real drive: what they change is the
// drive's directory, as DOS changes it, and nothing outside its root.
TEST_F(Dosrun, FileCommandsStayOnTheDrive) {
    fs::create_directory(dir_ + "/C");
    write(dir_ + "/C/A.TXT", "alpha\r\n");
    write(dir_ + "/C/long name.text", "long");
    write(dir_ + "/OUTSIDE.TXT", "keep");
    std::set<std::string> outside = listing(dir_);
    Outcome o = dosrun(dir_, {"--drive", "C=" + dir_ + "/C"},
                       "CD ..\r"
                       "TYPE ..\\OUTSIDE.TXT\r"
                       "COPY A.TXT ..\\B.TXT\r"
                       "DEL ..\\OUTSIDE.TXT\r"
                       "MD ..\\X\r"
                       "REN A.TXT ..\\Z.TXT\r"
                       "EXIT\r");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(listing(dir_), outside) << o.out;
    for (const char* text : {"Invalid directory", "File not found - ..\\OUTSIDE.TXT", "File creation error",
                             "File not found\n", "Unable to create directory", "Invalid parameter"})
        EXPECT_NE(o.out.find(text), std::string::npos) << text << "\n" << o.out;

    o = dosrun(dir_, {"--drive", "C=" + dir_ + "/C"},
               "MD SUB\r"
               "COPY A.TXT SUB\r"
               "COPY *.TXT SUB\\*.BAK\r"
               "COPY LONGNA~1.TEX SHORT.TXT\r"
               "REN SUB\\A.TXT B.TXT\r"
               "DEL SUB\\*.BAK\r"
               "RD SUB\r"
               "DIR SUB\r"
               "EXIT\r");
    EXPECT_EQ(o.code, 0) << o.err;
    std::string c = dir_ + "/C";
    EXPECT_EQ(listing(c), (std::set<std::string>{c + "/A.TXT", c + "/long name.text", c + "/SHORT.TXT", c + "/SUB",
                                                 c + "/SUB/B.TXT"}))
        << o.out;
    std::ifstream f(c + "/SHORT.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), "long");
    for (const char* text : {"Invalid path, not directory,", "B        TXT         7", "3 file(s)"})
        EXPECT_NE(o.out.find(text), std::string::npos) << text << "\n" << o.out;
}
