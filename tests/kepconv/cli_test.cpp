// The kepconv command line: the round trips through files, `info`, and
// every kind of failure with its exit status, message and files left.
#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <thread>
#include <random>
#include <unistd.h>

#include "ansi.h"
#include "helpers.h"

using namespace kepconv_test;

namespace {

using kepconv::Screen;

class Cli : public ::testing::Test {
protected:
    ScratchDir dir;
};

// fixtures/listing.txt: 30 lines of UTF-8 text with box drawing, accents
// and symbols of code page 437, its 25th line exactly 80 columns wide.
TEST_F(Cli, MakeThenTextGivesTheInputBack) {
    std::string in = KEPCONV_FIXTURES "/listing.txt", scn = dir / "LIST.SCN";
    Result make = run_cli({"make", in, scn});
    ASSERT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(read_bytes(scn).size(), 8000u);
    Result text = run_cli({"text", scn});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, read_bytes(in));
}

TEST_F(Cli, MakeTakesTheAttributeAndTellsArtFromTextByNameOrContent) {
    std::string scn = dir / "OUT.SCN";
    write_bytes(dir / "plain.txt", "A\n");
    write_bytes(dir / "dump.txt", "\x1b[1;31mA\r\n");
    write_bytes(dir / "ART.ANS", "A\r\n");
    struct Case {
        std::vector<std::string> args;
        uint8_t ch0, attr0, ch1;  // cells (0,0) and (0,1)
    } cases[] = {
        {{"make", dir / "plain.txt", scn}, 'A', 0x07, ' '},
        {{"make", "--attr", "1F", dir / "plain.txt", scn}, 'A', 0x1F, ' '},
        {{"make", "--attr", "0x4e", dir / "plain.txt", scn}, 'A', 0x4E, ' '},
        {{"make", "--attr", "70h", dir / "plain.txt", scn}, 'A', 0x70, ' '},
        {{"make", dir / "dump.txt", scn}, 'A', 0x0C, ' '},
        {{"make", "--text", dir / "dump.txt", scn}, 0x1B, 0x07, '['},
        {{"make", "--ans", dir / "plain.txt", scn}, 'A', 0x07, ' '},
        {{"make", dir / "ART.ANS", scn}, 'A', 0x07, ' '},
    };
    for (const Case& c : cases) {
        Result r = run_cli(c.args);
        ASSERT_EQ(r.status, 0) << c.args[c.args.size() - 2] << ": " << r.err;
        std::string out = read_bytes(scn);
        ASSERT_EQ(out.size(), 4000u);
        EXPECT_EQ((uint8_t)out[0], c.ch0) << c.args[c.args.size() - 2];
        EXPECT_EQ((uint8_t)out[1], c.attr0) << c.args[c.args.size() - 2];
        EXPECT_EQ((uint8_t)out[2], c.ch1) << c.args[c.args.size() - 2];
    }
}

TEST_F(Cli, MakeFromArtWritesTheScreensTheInterpreterShows) {
    std::string in = KEPCONV_FIXTURES "/two_screens.ans", scn = dir / "ART.SCN";
    ASSERT_EQ(run_cli({"make", in, scn}).status, 0);
    kepconv::AnsiArt art = kepconv::interpret_ansi(to_bytes(read_bytes(in)));
    std::vector<uint8_t> expected = kepconv::join_screens(art.screens);
    EXPECT_EQ(read_bytes(scn), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(run_cli({"text", "--screen", "2", scn}).out, "second screen\n");
}

TEST_F(Cli, InfoCountsScreensAndTellsOfAShortLastRecord) {
    struct Case {
        size_t bytes;
        std::string out;
    } cases[] = {
        {16000, "F: 4 screens, 16000 bytes\n"},
        {4000, "F: 1 screen, 4000 bytes\n"},
        {9000, "F: 2 screens, 9000 bytes\nF: a short last record follows: 1000 bytes of 4000 (500 of 2000 cells)\n"},
        {4001, "F: 1 screen, 4001 bytes\nF: a short last record follows: 1 byte of 4000 (0 of 2000 cells and a "
               "character)\n"},
        {3999, "F: 0 screens, 3999 bytes\nF: a short last record follows: 3999 bytes of 4000 (1999 of 2000 cells "
               "and a character)\nF: too short for KEPVIEW, which needs at least one whole screen\n"},
        {0, "F: 0 screens, 0 bytes\nF: too short for KEPVIEW, which needs at least one whole screen\n"},
    };
    for (const Case& c : cases) {
        write_bytes(dir / "F", std::string(c.bytes, '\x07'));
        std::string expected = c.out;
        for (size_t at; (at = expected.find("F:")) != std::string::npos;)
            expected.replace(at, 1, dir / "F" + "\x01");
        for (size_t at; (at = expected.find('\x01')) != std::string::npos;)
            expected.erase(at, 1);
        Result r = run_cli({"info", dir / "F"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected) << c.bytes << " bytes";
    }
}

TEST_F(Cli, TextOfTheSampleCaptureShowsItsScreens) {
    Result r = run_cli({"text", "--screen", "4", SAMPLE_CAPTURE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "C:\\>dir /w");
    EXPECT_NE(r.out.find("╔══"), std::string::npos);
    Result all = run_cli({"text", SAMPLE_CAPTURE});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\f'), 0) << "every sample screen uses its last row";
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 100);
}

TEST_F(Cli, FailuresSayWhatWentWrongAndLeaveNoPartialFile) {
    std::string two = dir / "TWO.SCN", empty = dir / "EMPTY.SCN", bad = dir / "euro.txt", old = dir / "OLD.SCN";
    write_bytes(two, std::string(8000, ' '));
    std::string capture = dir / "CAP.SCN";
    write_bytes(capture, std::string(7999, ' ') + '\0');
    write_bytes(empty, "");
    write_bytes(bad, "price: 5 \xE2\x82\xAC\n");
    write_bytes(old, "old contents");
    std::string missing = dir / "missing.scn";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{}, 2, "kepconv: no command given\nTry 'kepconv --help'.\n"},
        {{"frob", two}, 2, "kepconv: unknown command 'frob'\n"},
        {{"text"}, 2, "kepconv: text: a capture file is needed\n"},
        {{"make", two}, 2, "kepconv: make: an input and an output file are needed\n"},
        {{"info", two, two}, 2, "kepconv: info: too many arguments ('" + two + "')\n"},
        {{"text", "--bogus", two}, 2, "kepconv: unknown option '--bogus'\n"},
        {{"text", "--screen", "0", two}, 2, "kepconv: --screen takes a screen number from 1, not '0'\n"},
        {{"png", two, "--screen"}, 2, "kepconv: --screen needs a value\n"},
        {{"make", "--attr", "123", bad, old}, 2, "kepconv: --attr takes an attribute byte in hex"},
        {{"text", missing}, 1, "kepconv: " + missing + ": No such file or directory\n"},
        {{"info", dir.path().string()}, 1, "kepconv: " + dir.path().string() + ": Is a directory\n"},
        {{"png", empty, dir.path().string()}, 1, "kepconv: " + empty + ": empty file, no screen in it\n"},
        {{"text", "--screen", "3", two}, 1, "kepconv: " + two + " has 2 screens, no screen 3\n"},
        {{"png", two, dir / "nowhere"}, 1, "kepconv: " + dir / "nowhere/TWO-001.png: No such file or directory\n"},
        {{"make", missing, old}, 1, "kepconv: " + missing + ": No such file or directory\n"},
        {{"make", bad, old}, 1, "kepconv: " + bad + ": line 1, column 10: U+20AC has no code page 437 glyph\n"},
        {{"make", two, dir / "nowhere/OUT.SCN"}, 1, "kepconv: " + dir / "nowhere/OUT.SCN: No such file or directory\n"},
        {{"make", two, dir.path().string()}, 1, "kepconv: " + dir.path().string() + ": Is a directory\n"},
        {{"make", "--ans", "--text", bad, old}, 2, "kepconv: --ans and --text contradict each other: give one\n"},
        {{"make", "--attr", "1F", "--ans", bad, old}, 2, "kepconv: --attr and --ans contradict each other"},
        {{"text", "--attr", "1F", two}, 2, "kepconv: --attr is an option of make, not of text\n"},
        {{"png", "--ansi", two, dir.path().string()}, 2, "kepconv: --ansi is an option of text, not of png\n"},
        {{"info", "--screen", "1", two}, 2, "kepconv: --screen is an option of png and text, not of info\n"},
        {{"make", capture, old},
         1,
         "kepconv: " + capture + " holds 00h bytes, as a capture file does: make reads text"},
    };
    for (const Case& c : cases) {
        Result r = run_cli(c.args);
        std::string what = c.args.empty() ? "(no arguments)" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << what;
        EXPECT_EQ(r.out, "") << what;
    }
    // The failed runs made, changed and left behind nothing.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"CAP.SCN", "EMPTY.SCN", "OLD.SCN", "TWO.SCN", "euro.txt"}));
    EXPECT_EQ(read_bytes(old), "old contents");
}

TEST_F(Cli, HelpGoesToStandardOutput) {
    for (auto args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"png", "--help"}}) {
        Result r = run_cli(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: kepconv COMMAND", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
}

// Standard output on a full disk: the bytes stay in the buffer until the
// flush at the end, which fails, as std::cout's does on /dev/full.
class FullDisk : public std::streambuf {
public:
    FullDisk() { setp(buf_, buf_ + sizeof buf_); }

protected:
    int overflow(int) override { return traits_type::eof(); }
    int sync() override { return -1; }

private:
    char buf_[1 << 16];
};

TEST_F(Cli, StandardOutputThatCannotBeWrittenIsAFailure) {
    std::string scn = dir / "KEP.SCN";
    write_bytes(scn, std::string(8000, ' '));
    for (auto args : {std::vector<std::string>{"info", scn},
                      {"text", scn},
                      {"text", "--ansi", scn},
                      {"png", scn, dir.path().string()},
                      {"--help"}}) {
        FullDisk full;
        std::ostream out(&full);
        std::ostringstream err;
        EXPECT_EQ(kepconv::run_kepconv(args, out, err), 1) << args[0];
        EXPECT_EQ(err.str(), "kepconv: standard output: write error\n") << args[0];
    }
}

// The temporary file beside an output must fit where the output's own name
// just fits: NAME_MAX (255) characters.
TEST_F(Cli, OutputNamesAsLongAsTheSystemAllowsAreWritten) {
    std::string txt = dir / "K.TXT", scn = dir / "K.SCN";
    write_bytes(txt, "k\n");
    write_bytes(scn, std::string(4000, 'k'));
    for (size_t length : {251, 252, 253, 254, 255}) {
        std::string name = std::string(length - 4, 'n') + ".SCN";
        Result make = run_cli({"make", txt, dir / name});
        EXPECT_EQ(make.status, 0) << length << ": " << make.err;
        EXPECT_EQ(read_bytes(dir / name).size(), 4000u) << length;
        fs::remove(dir / name);

        std::string stem = std::string(length - 8, 's');  // + "-001.png"
        fs::copy_file(scn, dir / (stem + ".SCN"));
        Result png = run_cli({"png", dir / (stem + ".SCN"), dir.path().string()});
        EXPECT_EQ(png.status, 0) << length << ": " << png.err;
        EXPECT_TRUE(fs::is_regular_file(dir / (stem + "-001.png"))) << length;
        fs::remove(dir / (stem + ".SCN"));
        fs::remove(dir / (stem + "-001.png"));
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"K.SCN", "K.TXT"}));
}

TEST_F(Cli, AnOutputKeepsItsLinkItsPermissionsAndItsKind) {
    std::string in = dir / "IN.TXT", real = dir / "REAL.SCN", link = dir / "LINK.SCN";
    write_bytes(in, "new\n");
    write_bytes(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("REAL.SCN", link);
    ASSERT_EQ(run_cli({"make", in, link}).status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_bytes(real).size(), 4000u);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A pipe is written into, not replaced by a file of that name.
    std::string fifo = dir / "FIFO";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = read_bytes(fifo); });
    Result r = run_cli({"make", in, fifo});
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(piped.size(), 4000u);
    EXPECT_TRUE(fs::is_fifo(fifo));

    Result full = run_cli({"make", in, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kepconv: /dev/full: No space left on device\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"FIFO", "IN.TXT", "LINK.SCN", "REAL.SCN"}));
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++)
        out += s;
    return out;
}

// A capture file holds what KEPVIEW opens, 536,870 screens: inputs that
// would make more, and inputs larger than any that makes the largest, end
// with status 1 before memory runs out, and leave no file.
TEST_F(Cli, MoreThanKepviewOpensIsRefused) {
    const size_t kOver = kepconv::kMaxScreens + 1;
    const std::string in = dir / "IN", out = dir / "OUT.SCN", big = dir / "BIG", huge = dir / "HUGE";
    const std::string too_many = "kepconv: " + in + ": more than 536,870 screens, the most a capture file holds";
    // Sparse files: their size is refused before any byte is read.
    write_bytes(big, "");
    fs::resize_file(big, kepconv::kMaxCaptureBytes + 1);
    write_bytes(huge, "");
    fs::resize_file(huge, 3248063501ull);
    struct Case {
        const char* what;
        std::string input;  // written to IN
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a form feed a screen", std::string(kOver, '\f'), {"make", in, out}, too_many},
        {"screens cleared by ANSI", repeat("\x1b[2Jx", kOver), {"make", "--ans", in, out}, too_many},
        {"ANSI line feeds, then a glyph",
         std::string(kepconv::kMaxScreens * 25, '\n') + "x",
         {"make", "--ans", in, out},
         too_many},
        {"lines of text", repeat("x\n", kepconv::kMaxScreens * 25 + 1), {"make", in, out}, too_many},
        {"a device without end, read as a capture",
         "",
         {"info", "/dev/zero"},
         "kepconv: /dev/zero: larger than 2,147,483,647 bytes, the largest capture file KEPVIEW opens\n"},
        {"a capture file beyond 2 GiB",
         "",
         {"text", big},
         "kepconv: " + big + ": larger than 2,147,483,647 bytes, the largest capture file KEPVIEW opens\n"},
        {"text beyond the text of the largest capture",
         "",
         {"make", huge, out},
         "kepconv: " + huge + ": larger than 3,248,063,500 bytes, more than the text of the largest capture file\n"},
    };
    for (const Case& c : cases) {
        write_bytes(in, c.input);
        Result r = run_cli(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"BIG", "HUGE", "IN"}));
}

}  // namespace

namespace {

// Screens as capture bytes, from a function of the cell's screen, row and
// column giving its character and attribute.
template <typename F>
std::string capture_of(int screens, F cell) {
    std::string bytes;
    for (int s = 0; s < screens; s++)
        for (int r = 0; r < kepconv::kRows; r++)
            for (int c = 0; c < kepconv::kCols; c++) {
                auto [ch, attr] = cell(s, r, c);
                bytes += (char)ch;
                bytes += (char)attr;
            }
    return bytes;
}

using Cell = std::pair<uint8_t, uint8_t>;

// A screen of blanks in 07h with `text` written from (row, col) in `attr`.
std::string screen_with(int row, int col, const std::string& text, uint8_t attr = 0x07) {
    return capture_of(1, [&](int, int r, int c) -> Cell {
        size_t at = (size_t)((r - row) * kepconv::kCols + (c - col));
        bool in = (r > row || (r == row && c >= col)) && at < text.size();
        return in ? Cell{(uint8_t)text[at], attr} : Cell{' ', 0x07};
    });
}

}  // namespace

// `text --ansi` then `make` gives every capture back byte for byte: every
// character byte and attribute byte, blank cells in any attribute, 00h,
// the bytes ANSI.SYS would act on, full rows and blank screens anywhere.
TEST_F(Cli, TextAnsiThenMakeGivesEveryCaptureBackByteForByte) {
    std::mt19937 rng(23);
    std::string random = capture_of(3, [&](int, int, int) -> Cell { return {(uint8_t)rng(), (uint8_t)rng()}; });
    std::string blank = capture_of(1, [](int, int, int) -> Cell { return {' ', 0x07}; });
    // "SAUCE00" where the last 128 bytes of the ANSI text would begin.
    std::string sauce_row = "SAUCE00" + std::string(18, '\xB0') + "\x82" + std::string(54, 'x');
    struct Case {
        const char* what;
        std::string capture;
    } cases[] = {
        {"every character byte with every attribute byte",
         capture_of(2,
                    [](int s, int r, int c) -> Cell {
                        int i = (s * 25 + r) * 80 + c;
                        return {(uint8_t)i, (uint8_t)(i / 256 * 37 + i)};
                    })},
        {"blank cells in every attribute, 00h and blanks ending rows",
         capture_of(2,
                    [](int s, int r, int c) -> Cell {
                        int i = (s * 25 + r) * 80 + c;
                        return {(uint8_t)(c % 3 ? ' ' : 0), (uint8_t)(i % 256)};
                    })},
        {"00h in 07h at the end of every row", capture_of(1,
                                                          [](int, int r, int c) -> Cell {
                                                              return {(uint8_t)(c == 79 ? 0 : r % 2 ? ' ' : 'a'), 7};
                                                          })},
        {"full rows down to the bottom-right cell", capture_of(1,
                                                               [](int, int, int) -> Cell {
                                                                   return {'#', 0x1E};
                                                               })},
        {"the bytes ANSI.SYS acts on, as characters", screen_with(3, 70, "\x1b[2J\x1b[1;31m\r\n\b\t\a\x1a\x1b[K end")},
        {"blink and bright background bits", screen_with(0, 0, "blink", 0x8F) + screen_with(24, 75, "ice", 0xF0)},
        {"one blank screen", blank},
        {"blank screens first, between and last", blank + screen_with(12, 40, "middle") + blank + blank},
        {"SAUCE00 in the last row", screen_with(24, 0, sauce_row)},
        {"random cells", random},
    };
    for (const Case& c : cases)
        for (bool ice : {false, true}) {
            std::string what = std::string(c.what) + (ice ? " (--ice)" : "");
            write_bytes(dir / "IN.SCN", c.capture);
            std::vector<std::string> text_args = {"text", "--ansi", dir / "IN.SCN"};
            if (ice)
                text_args.insert(text_args.begin() + 1, "--ice");
            Result text = run_cli(text_args);
            ASSERT_EQ(text.status, 0) << what << ": " << text.err;
            write_bytes(dir / "screens.txt", text.out);
            Result make = run_cli({"make", dir / "screens.txt", dir / "OUT.SCN"});
            ASSERT_EQ(make.status, 0) << what << ": " << make.err;
            EXPECT_EQ(make.err, "") << what;
            std::string back = read_bytes(dir / "OUT.SCN");
            ASSERT_EQ(back.size(), c.capture.size()) << what;
            for (size_t i = 0; i < back.size(); i++)
                ASSERT_EQ((uint8_t)back[i], (uint8_t)c.capture[i])
                    << what << ": screen " << i / 4000 + 1 << ", row " << i % 4000 / 160 << ", column " << i % 160 / 2
                    << (i % 2 ? " attribute" : " character");
        }
}

// What `make` can tell is not what it expects: text beyond the end-of-file
// byte (a capture holding 1Ah, read as text) is named; a file named *.ANS
// read with --text is plain text as asked.
TEST_F(Cli, MakeSaysWhatItLeftOut) {
    write_bytes(dir / "cut.txt", std::string("A\n\x1a") + "more text\n");
    write_bytes(dir / "CUT.ANS", std::string("\x1b[31mA\x1a\x1a") + "more\x1a");
    write_bytes(dir / "EOF.ANS", std::string("A\x1a\x1a") + sauce_record());
    struct Case {
        std::string in, err;
    } cases[] = {
        {dir / "cut.txt",
         "kepconv: " + dir / "cut.txt" + ": the text ends at its first 1Ah: 10 bytes after it are left out\n"},
        {dir / "CUT.ANS",
         "kepconv: " + dir / "CUT.ANS" + ": the text ends at its first 1Ah: 4 bytes after it are left out\n"},
        {dir / "EOF.ANS", ""},
    };
    for (const Case& c : cases) {
        Result r = run_cli({"make", c.in, dir / "OUT.SCN"});
        EXPECT_EQ(r.status, 0) << c.in;
        EXPECT_EQ(r.err, c.err) << c.in;
        EXPECT_EQ((uint8_t)read_bytes(dir / "OUT.SCN")[0], 'A') << c.in;
    }
}
