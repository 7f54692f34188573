// ANSI art to screens, as DOS's ANSI.SYS showed it.
#include <gtest/gtest.h>

#include <random>

#include "ansi.h"
#include "helpers.h"

using namespace kepconv_test;

namespace {

using kepconv::AnsiArt;
using kepconv::interpret_ansi;

struct Cell {
    int screen, row, col;
    uint8_t ch, attr;
};

void expect_cells(const AnsiArt& art, const std::vector<Cell>& cells, const std::string& what) {
    for (const Cell& c : cells) {
        ASSERT_LT((size_t)c.screen, art.screens.size()) << what;
        const kepconv::Screen& s = art.screens[c.screen];
        EXPECT_EQ(s.character(c.row, c.col), c.ch)
            << what << ": character at screen " << c.screen + 1 << " (" << c.row << "," << c.col << ")";
        EXPECT_EQ(s.attr(c.row, c.col), c.attr)
            << what << ": attribute at screen " << c.screen + 1 << " (" << c.row << "," << c.col << ")";
    }
}

TEST(InterpretAnsi, ActsAsAnsiSysDid) {
    struct Case {
        const char* what;
        std::string art;
        size_t screens;
        std::vector<Cell> cells;
    } cases[] = {
        {"the wrap at column 80 happens at once, so CR LF then leaves an empty row",
         std::string(80, 'A') + "\r\nB",
         1,
         {{0, 0, 79, 'A', 7}, {0, 1, 0, ' ', 7}, {0, 2, 0, 'B', 7}}},
        {"a wrap after the last row's 80th column starts no screen",
         "\x1b[25;1H" + std::string(80, 'Z'),
         1,
         {{0, 24, 79, 'Z', 7}}},
        {"a final line break starts no screen", numbered_lines(1, 25, "\r\n"), 1, {{0, 24, 6, '5', 7}}},
        {"the 26th line is the second screen's first", numbered_lines(1, 26, "\r\n"), 2, {{1, 0, 6, '6', 7}}},
        {"LF moves down and keeps the column", "ab\ncd", 1, {{0, 1, 2, 'c', 7}}},
        {"BS steps back, BEL draws nothing", "ab\bX\aY", 1, {{0, 0, 1, 'X', 7}, {0, 0, 2, 'Y', 7}}},
        {"other control bytes are glyphs, ESC too when no [ follows",
         std::string("\x00\x01\x0C\x0E\x1B\x7F\x1B(", 8),
         1,
         {{0, 0, 0, 0x00, 7},
          {0, 0, 1, 0x01, 7},
          {0, 0, 2, 0x0C, 7},
          {0, 0, 3, 0x0E, 7},
          {0, 0, 4, 0x1B, 7},
          {0, 0, 5, 0x7F, 7},
          {0, 0, 6, 0x1B, 7},
          {0, 0, 7, '(', 7}}},
        {"TAB writes spaces to the next stop", "\x1b[44ma\tb", 1, {{0, 0, 1, ' ', 0x17}, {0, 0, 8, 'b', 0x17}}},
        {"SGR: bold is bright, blink is bit 7, reverse, concealed, bright colours",
         "\x1b[1;31mA\x1b[0;5;44mB\x1b[0;7mC\x1b[0;1;5;33;45mD\x1b[mE\x1b[8;32;41mF\x1b[0;94mG\x1b[0;103mH"
         "\x1b[0;1;31;22mI\x1b[;36mJ",
         1,
         {{0, 0, 0, 'A', 0x0C},
          {0, 0, 1, 'B', 0x97},
          {0, 0, 2, 'C', 0x70},
          {0, 0, 3, 'D', 0xDE},
          {0, 0, 4, 'E', 0x07},
          {0, 0, 5, 'F', 0x44},
          {0, 0, 6, 'G', 0x09},
          {0, 0, 7, 'H', 0xE7},
          {0, 0, 8, 'I', 0x04},
          {0, 0, 9, 'J', 0x03}}},
        {"cursor moves",
         "\x1b[5;10HX\x1b[2AY\x1b[3CZ\x1b[10DW",
         1,
         {{0, 4, 9, 'X', 7}, {0, 2, 10, 'Y', 7}, {0, 2, 14, 'Z', 7}, {0, 2, 5, 'W', 7}}},
        {"cursor moves stop at the screen's edges",
         "\x1b[5;5H\x1b[9A\x1b[9DS\x1b[30BT\x1b[99CU",
         1,
         {{0, 0, 0, 'S', 7}, {0, 24, 1, 'T', 7}, {0, 24, 79, 'U', 7}}},
        {"a position beyond the screen is its last cell", "\x1b[99;99HQ", 1, {{0, 24, 79, 'Q', 7}}},
        {"the bottom right cell scrolls the screen, as the BIOS did",
         "\x1b[25;80HQ\x1b[HR",
         1,
         {{0, 24, 79, 'Q', 7}, {0, 1, 0, 'R', 7}}},
        {"save and restore the cursor", "ab\x1b[s\x1b[10;10Hcd\x1b[uX", 1, {{0, 0, 2, 'X', 7}, {0, 9, 9, 'c', 7}}},
        {"K erases to the row's end in the current attribute",
         "\x1b[44mabc\x1b[2D\x1b[K",
         1,
         {{0, 0, 0, 'a', 0x17}, {0, 0, 1, ' ', 0x17}, {0, 0, 79, ' ', 0x17}, {0, 1, 0, ' ', 0x07}}},
        {"2J gives the rest its own screen, cleared in the current attribute",
         "first\x1b[41m\x1b[2Jsecond",
         2,
         {{0, 0, 0, 'f', 7}, {0, 24, 79, ' ', 7}, {1, 0, 0, 's', 0x47}, {1, 24, 79, ' ', 0x47}}},
        {"2J before anything is drawn clears the first screen",
         "\x1b[44m\x1b[2Jhi",
         1,
         {{0, 0, 0, 'h', 0x17}, {0, 24, 79, ' ', 0x17}}},
        {"2J at the end adds no screen", "hi\r\n\x1b[2J", 1, {{0, 0, 0, 'h', 7}}},
        {"absolute positions count from the top of the scrolled screen",
         numbered_lines(1, 30, "\r\n") + "\x1b[1;1HX",
         2,
         {{0, 6, 0, 'X', 7}, {0, 6, 5, '7', 7}, {0, 5, 5, '6', 7}}},
        {"=7l keeps the cursor in column 80, =7h wraps again",
         "\x1b[=7l" + std::string(85, 'a') + "b\x1b[=7h" + "c" + "d",
         1,
         {{0, 0, 78, 'a', 7}, {0, 0, 79, 'c', 7}, {0, 1, 0, 'd', 7}}},
        {"other sequences change nothing, key redefinitions with strings included",
         "\x1b[0;68;\"dir\";13pA\x1b[6nB\x1b[=3hC\x1b[?25lD\x1b[0 qE",
         1,
         {{0, 0, 0, 'A', 7}, {0, 0, 1, 'B', 7}, {0, 0, 2, 'C', 7}, {0, 0, 3, 'D', 7}, {0, 0, 4, 'E', 7}}},
        {"an unfinished sequence ends at a byte that cannot belong to it",
         "\x1b[3\x01x",
         1,
         {{0, 0, 0, 0x01, 7}, {0, 0, 1, 'x', 7}}},
        {"the art ends at the first 1Ah", "one\x1Atwo", 1, {{0, 0, 2, 'e', 7}, {0, 0, 3, ' ', 7}}},
        {"empty art is one blank screen", "", 1, {{0, 0, 0, ' ', 7}}},
    };
    for (const Case& c : cases) {
        AnsiArt art = interpret_ansi(to_bytes(c.art));
        EXPECT_EQ(art.screens.size(), c.screens) << c.what;
        expect_cells(art, c.cells, c.what);
    }
}

TEST(InterpretAnsi, SauceIsOnlyTheFilesLast128Bytes) {
    struct Case {
        const char* what;
        std::string file;
        std::string row0;
        bool sauce, ice;
    } cases[] = {
        {"after an end-of-file byte", "art\x1A" + sauce_record(0, 0), "art", true, false},
        {"right after the art", "art" + sauce_record(0, 0), "art", true, false},
        {"with its comment block", "art" + ("COMNT" + std::string(64, 'c')) + sauce_record(1, 1), "art", true, true},
        {"a record that is not at the very end is art", sauce_record(0, 0) + "!", "SAUCE00", false, false},
        {"short of 128 bytes is art", sauce_record(0, 0).substr(0, 127), "SAUCE00", false, false},
    };
    for (const Case& c : cases) {
        AnsiArt art = interpret_ansi(to_bytes(c.file));
        ASSERT_EQ(art.screens.size(), 1u) << c.what;
        EXPECT_EQ(row_text(art.screens[0], 0), c.row0) << c.what;
        // The record's own bytes, when taken as art, run on into row 2.
        EXPECT_EQ(row_text(art.screens[0], 1).empty(), c.sauce) << c.what;
        EXPECT_EQ(art.has_sauce, c.sauce) << c.what;
        EXPECT_EQ(art.sauce_ice, c.ice) << c.what;
    }
}

// Art made of sequence fragments from fixed seeds (huge numbers, unclosed
// strings, 1Ah inside sequences): each is read to its end, to at least one
// screen and to no more screens than it has bytes.
TEST(InterpretAnsi, FragmentsOfSequencesFromFixedSeedsGiveWholeScreens) {
    const std::string pieces[] = {"\x1b[",
                                  "\x1b",
                                  ";",
                                  "9999999999",
                                  "2",
                                  "25",
                                  "80",
                                  "m",
                                  "H",
                                  "J",
                                  "K",
                                  "A",
                                  "B",
                                  "C",
                                  "D",
                                  "s",
                                  "u",
                                  "=7l",
                                  "=7h",
                                  "\"",
                                  "\r\n",
                                  "\n",
                                  "\t",
                                  "\b",
                                  "\x1A",
                                  "x",
                                  std::string(80, '#'),
                                  "\xDB",
                                  std::string(1, '\0')};
    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        std::string art;
        for (int k = rng() % 400; k > 0; k--)
            art += pieces[rng() % std::size(pieces)];
        AnsiArt result = interpret_ansi(to_bytes(art));
        ASSERT_GE(result.screens.size(), 1u) << "seed " << seed;
        ASSERT_LE(result.screens.size(), art.size() + 1) << "seed " << seed;
    }
}

// fixtures/two_screens.ans: a hand-made art file with CR LF lines, colours,
// an 80-column wrap, cursor moves, control glyphs, a second screen after 2J,
// an end-of-file byte, a comment block and a SAUCE record. The cells below
// were worked out by hand from its bytes.
TEST(InterpretAnsi, FixtureArtBecomesTheScreensDosShowed) {
    AnsiArt art = interpret_ansi(to_bytes(read_bytes(KEPCONV_FIXTURES "/two_screens.ans")));
    ASSERT_EQ(art.screens.size(), 2u);
    EXPECT_TRUE(art.has_sauce);
    expect_cells(art, {{0, 0, 0, ' ', 0x1F},   {0, 0, 2, 'K', 0x1F},   {0, 0, 10, ' ', 0x1F},  {0, 0, 11, ' ', 0x07},
                       {0, 1, 0, 0xC9, 0x04},  {0, 1, 3, 0xBB, 0x04},  {0, 2, 0, 'b', 0xC6},   {0, 2, 5, ' ', 0x07},
                       {0, 2, 6, 'r', 0x70},   {0, 2, 9, ' ', 0x07},   {0, 3, 79, '-', 0x07},  {0, 4, 0, 'w', 0x07},
                       {0, 5, 0, ' ', 0x07},   {0, 9, 19, 'X', 0x07},  {0, 11, 20, 'Y', 0x07}, {0, 11, 18, 'Z', 0x07},
                       {0, 12, 2, 'b', 0x07},  {0, 12, 3, ' ', 0x07},  {0, 12, 8, 'h', 0x07},  {0, 13, 1, 'F', 0x07},
                       {0, 14, 2, 'd', 0x07},  {0, 15, 0, ' ', 0x17},  {0, 15, 79, ' ', 0x17}, {0, 16, 0, 0x01, 0x07},
                       {0, 16, 1, 0x0C, 0x07}, {0, 16, 2, 0x7F, 0x07}, {0, 16, 3, 0x00, 0x07}, {0, 16, 4, 'x', 0x07},
                       {0, 16, 5, 0x1B, 0x07}, {0, 16, 6, '(', 0x07},  {0, 24, 7, 'w', 0x07},  {1, 0, 0, 's', 0x0E},
                       {1, 0, 12, 'n', 0x0E},  {1, 0, 13, ' ', 0x07},  {1, 1, 0, ' ', 0x07}},
                 "two_screens.ans");
    EXPECT_EQ(row_text(art.screens[0], 4), "wrapped");
    EXPECT_EQ(row_text(art.screens[0], 24), "last row");
    EXPECT_EQ(row_text(art.screens[1], 0), "second screen");
}

}  // namespace
