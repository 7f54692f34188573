// Screens as text and back: `make` from plain text, then `text`.
#include <gtest/gtest.h>

#include <random>

#include "helpers.h"
#include "text.h"

using namespace kepconv_test;

namespace {

using kepconv::Screen;

std::vector<Screen> make(const std::string& text, uint8_t attr = 0x07) {
    std::vector<Screen> screens;
    std::string error;
    EXPECT_TRUE(kepconv::text_to_screens(to_bytes(text), attr, screens, error)) << error;
    return screens;
}

// Text in the form `text` writes comes back unchanged through `make`.
TEST(TextRoundTrip, MakeThenTextGivesTheInputBack) {
    struct Case {
        const char* what;
        std::string text;
        size_t screens;
    } cases[] = {
        {"empty text: one blank screen", "", 1},
        {"one line", "hello\n", 1},
        {"empty lines inside", "a\n\n\nb\n", 1},
        {"25 lines fill one screen", numbered_lines(1, 25), 1},
        {"the 26th line starts the next", numbered_lines(1, 26), 2},
        {"a form feed starts the next screen", "a\n\fb\n", 2},
        {"a blank screen between two", "a\n\f\fb\n", 3},
        {"a blank screen first", "\fb\n", 2},
        {"a blank screen last", "a\n\f\f", 2},
        {"a blank screen after a full one", numbered_lines(1, 25) + "\f", 2},
        {"a blank screen between full ones", numbered_lines(1, 25) + "\f" + numbered_lines(26, 50), 3},
        {"two blank screens", "\f\f", 2},
        {"a long text cut into screens", numbered_lines(1, 60), 3},
        {"a line of exactly 80 columns", std::string(80, '=') + "\nnext\n", 1},
        {"indented rows keep their spaces", "   a\n    b  c\n", 1},
        {"code page 437 beyond ASCII", "╔═══╗ Grüße ½ ░▒▓█\n║☺♪◙║ π≈3 ÷ ±\n╚═══╝ ⌂ → ← ↕ ▲▼\n", 1},
    };
    for (const Case& c : cases) {
        std::vector<Screen> screens = make(c.text);
        EXPECT_EQ(screens.size(), c.screens) << c.what;
        EXPECT_EQ(kepconv::screens_to_text(screens), c.text) << c.what;
    }
}

// Every glyph, the control range included, survives text and back; 00h
// shows blank and comes back as a space.
TEST(TextRoundTrip, EveryByteOfAScreenSurvivesTextAndBack) {
    Screen s;
    for (int b = 0; b < 256; b++)
        s.put(b / 64 * 2, b % 64, (uint8_t)b, 0x07);
    std::vector<Screen> back = make(kepconv::screens_to_text({s}));
    ASSERT_EQ(back.size(), 1u);
    s.put(0, 0, ' ', 0x07);
    EXPECT_EQ(back[0], s);
}

TEST(TextToScreens, LaysTextOutAsATypedFileShowsIt) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> rows;  // rows of the first screen, as code page 437
    } cases[] = {
        {"a long line goes on in the next row", std::string(81, 'x'), {std::string(80, 'x'), "x"}},
        {"tabs stop every 8 columns", "a\tb\n\tc", {"a       b", "        c"}},
        {"CR LF ends a line", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"a lone CR returns to the row's start", "abc\rX", {"Xbc"}},
        {"text that is not UTF-8 is code page 437", "\xC9\xCD\xBB caf\x82\r\n", {"\xC9\xCD\xBB caf\x82"}},
        {"the text ends at 1Ah", "one\n\x1Atwo\n", {"one", ""}},
        {"a byte-order mark is no character", "\xEF\xBB\xBFok\n", {"ok"}},
        {"control characters are glyphs", "\x01\x0B\x1B!", {"\x01\x0B\x1B!"}},
    };
    for (const Case& c : cases) {
        std::vector<Screen> screens = make(c.text);
        ASSERT_FALSE(screens.empty()) << c.what;
        for (size_t r = 0; r < c.rows.size(); r++)
            EXPECT_EQ(row_text(screens[0], (int)r), c.rows[r]) << c.what << ", row " << r;
    }
}

// A form feed ends a screen; 25 lines end one too, so a form feed right
// after them ends an empty screen.
TEST(TextToScreens, AFormFeedEndsAScreenAndAfterAFullScreenAnEmptyOne) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> first_rows;  // row 0 of each screen
    } cases[] = {
        {"after 25 lines", numbered_lines(1, 25) + "\fx\n", {"line 1", "", "x"}},
        {"after 25 lines ended by CR LF", numbered_lines(1, 25, "\r\n") + "\fx\r\n", {"line 1", "", "x"}},
        {"after 24 lines", numbered_lines(1, 24) + "\fx\n", {"line 1", "x"}},
        {"at the end of the text: nothing follows", "a\n\f", {"a"}},
        {"alone", "\f", {""}},
    };
    for (const Case& c : cases) {
        std::vector<Screen> screens = make(c.text);
        ASSERT_EQ(screens.size(), c.first_rows.size()) << c.what;
        for (size_t i = 0; i < screens.size(); i++)
            EXPECT_EQ(row_text(screens[i], 0), c.first_rows[i]) << c.what << ", screen " << i + 1;
    }
}

// Captures of every shape (blank screens, full ones, short ones, in any
// order) come back from their text, and the text from the capture again.
TEST(TextRoundTrip, EveryCaptureSurvivesTextAndMake) {
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
    for (int round = 0; round < 400; round++) {
        std::vector<Screen> capture(1 + pick(6));
        for (Screen& s : capture) {
            int kind = pick(4);  // blank, full, short, sparse
            int rows = kind == 0 ? 0 : kind == 1 ? 25 : 1 + pick(24);
            for (int r = 0; r < rows; r++) {
                int width = (r == rows - 1 || kind == 1) ? 1 + pick(80) : pick(81);
                for (int c = 0; c < width; c++)
                    s.put(r, c, (uint8_t)(kind == 3 && pick(3) ? ' ' : 1 + pick(255)), 0x07);
                s.put(r, width ? width - 1 : 0, width ? (uint8_t)('A' + pick(26)) : ' ', 0x07);
            }
        }
        std::string text = kepconv::screens_to_text(capture);
        std::vector<Screen> back = make(text);
        ASSERT_EQ(back.size(), capture.size()) << "round " << round << ": " << text;
        for (size_t i = 0; i < capture.size(); i++)
            ASSERT_EQ(back[i], capture[i]) << "round " << round << ", screen " << i + 1;
        ASSERT_EQ(kepconv::screens_to_text(back), text) << "round " << round;
    }
}

TEST(TextToScreens, AttributeColoursEveryCellBlankOrNot) {
    std::vector<Screen> screens = make("Hi\n\fthere", 0x1F);
    ASSERT_EQ(screens.size(), 2u);
    for (const Screen& s : screens)
        for (int r = 0; r < kepconv::kRows; r++)
            for (int c = 0; c < kepconv::kCols; c++)
                ASSERT_EQ(s.attr(r, c), 0x1F) << r << "," << c;
}

TEST(TextToScreens, ACharacterWithoutAGlyphIsAnErrorNamingItsPlace) {
    std::vector<Screen> screens;
    std::string error;
    EXPECT_FALSE(kepconv::text_to_screens(to_bytes("fine\nab\xE2\x82\xAC\n"), 0x07, screens, error));
    EXPECT_EQ(error, "line 2, column 3: U+20AC has no code page 437 glyph");
}

TEST(ScreensToAnsi, ColoursFollowTheAttributeAndBitSevenRowsEndInCrLf) {
    Screen s;
    s.put(0, 0, 'A', 0x1E);  // yellow on blue
    s.put(0, 1, 'B', 0x8C);  // light red on black, bit 7
    s.put(1, 0, 0xDB, 0x07);
    s.put(2, 0, 0x00, 0x17);  // 00h on blue
    std::string blink = kepconv::screens_to_ansi({s}, false), ice = kepconv::screens_to_ansi({s}, true);
    EXPECT_EQ(blink.substr(0, blink.find('\n') + 1), "\x1b[?7l\x1b[0;93;44mA\x1b[0;91;40;5mB\x1b[0m\x1b[K\r\n");
    EXPECT_EQ(ice.substr(0, ice.find('\n') + 1), "\x1b[?7l\x1b[0;93;44mA\x1b[0;91;100mB\x1b[0m\x1b[K\r\n");
    EXPECT_NE(blink.find("\n\x1b[0;37;40m\xE2\x96\x88\x1b[0m\x1b[K\r\n"), std::string::npos);
    EXPECT_NE(blink.find(std::string("\n\x1b[0;37;44m\x1b[X\0\x1b[2G", 19)), std::string::npos);
    EXPECT_EQ(std::count(blink.begin(), blink.end(), '\n'), 25);
    EXPECT_EQ(blink.substr(blink.size() - 5), "\x1b[?7h");
}

}  // namespace
