// The kepconv command line: the round trips through files, `info`, and
// every kind of failure with its exit status, message and files left.
#include <gtest/gtest.h>

#include "ansi.h"
#include "helpers.h"

namespace kepconv_test {
namespace {

using kepconv::Screen;

class Cli : public ::testing::Test {
protected:
    ScratchDir dir;
};

// fixtures/listing.txt: 30 lines of UTF-8 text with box drawing, accents
// and symbols of code page 437, its 25th line exactly 80 columns wide.
TEST_F(Cli, MakeThenTextGivesTheInputBack)
{
    std::string in = KEPCONV_FIXTURES "/listing.txt", scn = dir / "LIST.SCN";
    Result make = Kepconv({"make", in, scn});
    ASSERT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(ReadBytes(scn).size(), 8000u);
    Result text = Kepconv({"text", scn});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, ReadBytes(in));
}

TEST_F(Cli, MakeTakesTheAttributeAndTellsArtFromTextByNameOrContent)
{
    std::string scn = dir / "OUT.SCN";
    WriteBytes(dir / "plain.txt", "A\n");
    WriteBytes(dir / "dump.txt", "\x1b[1;31mA\r\n");
    WriteBytes(dir / "ART.ANS", "A\r\n");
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
    for (const Case &c : cases) {
        Result r = Kepconv(c.args);
        ASSERT_EQ(r.status, 0) << c.args[c.args.size() - 2] << ": " << r.err;
        std::string out = ReadBytes(scn);
        ASSERT_EQ(out.size(), 4000u);
        EXPECT_EQ((uint8_t)out[0], c.ch0) << c.args[c.args.size() - 2];
        EXPECT_EQ((uint8_t)out[1], c.attr0) << c.args[c.args.size() - 2];
        EXPECT_EQ((uint8_t)out[2], c.ch1) << c.args[c.args.size() - 2];
    }
}

TEST_F(Cli, MakeFromArtWritesTheScreensTheInterpreterShows)
{
    std::string in = KEPCONV_FIXTURES "/two_screens.ans", scn = dir / "ART.SCN";
    ASSERT_EQ(Kepconv({"make", in, scn}).status, 0);
    kepconv::AnsiArt art = kepconv::InterpretAnsi(Bytes(ReadBytes(in)));
    std::vector<uint8_t> expected = kepconv::JoinScreens(art.screens);
    EXPECT_EQ(ReadBytes(scn), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(Kepconv({"text", "--screen", "2", scn}).out, "second screen\n");
}

TEST_F(Cli, InfoCountsScreensAndTellsOfAShortLastRecord)
{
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
    for (const Case &c : cases) {
        WriteBytes(dir / "F", std::string(c.bytes, '\x07'));
        std::string expected = c.out;
        for (size_t at; (at = expected.find("F:")) != std::string::npos;)
            expected.replace(at, 1, dir / "F" + "\x01");
        for (size_t at; (at = expected.find('\x01')) != std::string::npos;)
            expected.erase(at, 1);
        Result r = Kepconv({"info", dir / "F"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected) << c.bytes << " bytes";
    }
}

TEST_F(Cli, TextOfTheSampleCaptureShowsItsScreens)
{
    Result r = Kepconv({"text", "--screen", "4", SAMPLE_CAPTURE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "C:\\>dir /w");
    EXPECT_NE(r.out.find("╔══"), std::string::npos);
    Result all = Kepconv({"text", SAMPLE_CAPTURE});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\f'), 0) << "every sample screen uses its last row";
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 100);
}

TEST_F(Cli, FailuresSayWhatWentWrongAndLeaveNoPartialFile)
{
    std::string two = dir / "TWO.SCN", empty = dir / "EMPTY.SCN", bad = dir / "euro.txt", old = dir / "OLD.SCN";
    WriteBytes(two, std::string(8000, ' '));
    WriteBytes(empty, "");
    WriteBytes(bad, "price: 5 \xE2\x82\xAC\n");
    WriteBytes(old, "old contents");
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
    };
    for (const Case &c : cases) {
        Result r = Kepconv(c.args);
        std::string what = c.args.empty() ? "(no arguments)" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << what;
        EXPECT_EQ(r.out, "") << what;
    }
    // The failed runs made, changed and left behind nothing.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"EMPTY.SCN", "OLD.SCN", "TWO.SCN", "euro.txt"}));
    EXPECT_EQ(ReadBytes(old), "old contents");
}

TEST_F(Cli, HelpGoesToStandardOutput)
{
    for (auto args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"png", "--help"}}) {
        Result r = Kepconv(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: kepconv COMMAND", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace kepconv_test
