// The terminal layer of dosrun: input decoding, code page 437 glyphs, and
// on a real pseudo-terminal the size check, the alternate screen and the
// input typed ahead; the log of the screen (transcript.h) on the PC's display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "dosrun/terminal.h"
#include "dosrun/transcript.h"
#include "emu/machine/machine.h"

using emu::KeyDecoder;
using emu::TermKey;

TEST(Terminal, KeySequencesBecomeBiosKeys) {
    struct Case {
        std::string bytes;
        uint8_t ascii, scan;
    } cases[] = {
        {"\x1b[5~", 0, 0x49}, {"\x1b[6~", 0, 0x51}, {"\x1b[3~", 0, 0x53}, {"\x1b[A", 0, 0x48},  {"\x1b[D", 0, 0x4B},
        {"\x1bOP", 0, 0x3B},  {"\r", 0x0D, 0x1C},   {"\n", 0x0D, 0x1C},   {"\x7f", 0x08, 0x0E}, {"a", 'a', 0},
    };
    for (auto& c : cases) {
        KeyDecoder d;
        std::vector<TermKey> keys;
        d.feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &keys);
        d.flush_escape(&keys);
        ASSERT_EQ(keys.size(), 1u) << c.bytes;
        EXPECT_EQ(keys[0].ascii, c.ascii) << c.bytes;
        EXPECT_EQ(keys[0].scan, c.scan) << c.bytes;
    }
}

TEST(Terminal, LoneEscapeAndSplitSequences) {
    KeyDecoder d;
    std::vector<TermKey> keys;
    d.feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, &keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.pending());
    d.flush_escape(&keys);  // nothing followed within the pause
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii, 0x1B);
    EXPECT_EQ(keys[0].scan, 0x01);
    keys.clear();
    d.feed(reinterpret_cast<const uint8_t*>("\x1b["), 2, &keys);
    d.feed(reinterpret_cast<const uint8_t*>("6~x\x03"), 4, &keys);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].scan, 0x51);
    EXPECT_EQ(keys[1].ascii, 'x');
    EXPECT_EQ(keys[2].kind, TermKey::CtrlC);
    keys.clear();
    d.feed(reinterpret_cast<const uint8_t*>("\x1bq"), 2, &keys);  // ESC then a key
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].ascii, 0x1B);
    EXPECT_EQ(keys[1].ascii, 'q');
}

TEST(Terminal, Cp437Glyphs) {
    EXPECT_EQ(emu::cp437_utf8('A'), "A");
    EXPECT_EQ(emu::cp437_utf8(0x84), "\xC3\xA4");      // ä
    EXPECT_EQ(emu::cp437_utf8(0xC9), "\xE2\x95\x94");  // ╔
    EXPECT_EQ(emu::cp437_utf8(0xDB), "\xE2\x96\x88");  // █
    EXPECT_EQ(emu::cp437_utf8(0x01), "\xE2\x98\xBA");  // ☺
}

TEST(Terminal, EscapeAndPrintScreenKeys) {
    KeyDecoder d;
    std::vector<TermKey> keys;
    std::string bytes = "a\x1d\x1b[24~\x1b[23~";
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &keys);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].kind, TermKey::Char);
    EXPECT_EQ(keys[1].kind, TermKey::Quit) << "Ctrl-] ends the session";
    EXPECT_EQ(keys[2].kind, TermKey::PrintScreen) << "F12 stands for PrtSc";
    EXPECT_EQ(keys[3].kind, TermKey::Char);
    EXPECT_EQ(keys[3].scan, 0x85) << "F11";
}

namespace {

// A pseudo-terminal: the Terminal writes to and reads from its slave side;
// the test plays the user's terminal on the master side.
class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override {
        emu::Terminal::restore_all();
        close(master_);
        close(slave_);
    }
    void resize(int rows, int cols) {
        struct winsize ws = {};
        ws.ws_row = (unsigned short)rows;
        ws.ws_col = (unsigned short)cols;
        ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    }
    std::string drain() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        return out;
    }
    static emu::ScreenView screen(const std::string& top, const std::string& bottom) {
        emu::ScreenView v;
        v.cells.assign(4000, 0);
        for (size_t i = 0; i < 2000; i++)
            v.cells[i * 2] = ' ', v.cells[i * 2 + 1] = 0x07;
        for (size_t i = 0; i < top.size(); i++)
            v.cells[i * 2] = uint8_t(top[i]);
        for (size_t i = 0; i < bottom.size(); i++)
            v.cells[(24 * 80 + i) * 2] = uint8_t(bottom[i]);
        return v;
    }
    int master_ = -1, slave_ = -1;
};

}  // namespace

// Never a screen with rows missing: below 80 x 25 the size needed, and the
// whole screen again as soon as the terminal is large enough.
TEST_F(Pty, SizeNoticeBelow80x25AndTheScreenAfterAResize) {
    emu::Terminal term(slave_, slave_);
    ASSERT_TRUE(term.output_is_tty());
    struct Case {
        int rows, cols;
        bool screen;
    } cases[] = {
        {25, 80, true},  {24, 80, false}, {20, 70, false}, {25, 79, false},
        {30, 100, true}, {25, 80, true},  {24, 80, false}, {24, 80, false},
    };
    emu::ScreenView v = screen("TOP ROW", "BOTTOM ROW");
    std::string last;
    for (auto& c : cases) {
        resize(c.rows, c.cols);
        term.render(v);
        std::string out = drain();
        std::string at = std::to_string(c.cols) + " x " + std::to_string(c.rows);
        EXPECT_EQ(term.size().rows, c.rows) << at;
        if (c.screen) {
            EXPECT_NE(out.find("TOP ROW"), std::string::npos) << at;
            EXPECT_NE(out.find("BOTTOM ROW"), std::string::npos) << at << ": row 25 is shown";
            EXPECT_EQ(out.find("80 x 25"), std::string::npos) << at;
        } else if (last != at) {
            EXPECT_NE(out.find("needs a terminal of 80 x 25"), std::string::npos) << at;
            EXPECT_NE(out.find("this one is " + at), std::string::npos) << at;
            EXPECT_EQ(out.find("BOTTOM ROW"), std::string::npos) << at;
        } else {
            EXPECT_EQ(out, "") << at << ": the same notice is not drawn again";
        }
        last = c.screen ? "" : at;
    }
}

// A read with a time limit, as dosrun waits for the next timer tick: no
// key within it gives none after the time, a key that is there comes at
// once, a lone ESC still waits for the rest of its sequence, and the end
// of the input is told.
TEST(Terminal, ReadWithATimeLimit) {
    using std::chrono::steady_clock;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int devnull = open("/dev/null", O_WRONLY);
    {
        emu::Terminal term(p[0], devnull);
        std::vector<TermKey> keys;
        steady_clock::time_point t0 = steady_clock::now();
        EXPECT_TRUE(term.read_keys_for(30'000'000, &keys));
        EXPECT_TRUE(keys.empty());
        EXPECT_GE(steady_clock::now() - t0, std::chrono::milliseconds(30));
        ASSERT_EQ(write(p[1], "a\x1b", 2), 2);
        EXPECT_TRUE(term.read_keys_for(1'000'000, &keys));
        ASSERT_EQ(keys.size(), 2u) << "the ESC after the pause, although the time was shorter";
        EXPECT_EQ(keys[0].ascii, 'a');
        EXPECT_EQ(keys[1].scan, 0x01);
        close(p[1]);
        EXPECT_FALSE(term.read_keys_for(60'000'000'000, &keys)) << "at the end of the input, not after a minute";
    }
    close(p[0]);
    close(devnull);
}

// The alternate screen for the session, the user's screen back after it,
// and keys typed before the start dropped.
TEST_F(Pty, AlternateScreenAndTypedAheadKeys) {
    resize(25, 80);
    ASSERT_EQ(write(master_, "zz", 2), 2);
    emu::Terminal term(slave_, slave_);
    term.start();
    std::vector<TermKey> keys;
    term.read_keys(false, &keys);
    EXPECT_TRUE(keys.empty()) << "keys typed before the start are not the program's";
    ASSERT_EQ(write(master_, "q", 1), 1);
    term.read_keys(true, &keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii, 'q');
    term.render(screen("HELLO", ""));
    term.finish();
    std::string out = drain();
    size_t enter = out.find("\x1b[?1049h"), hello = out.find("HELLO"), leave = out.find("\x1b[?1049l");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, hello);
    EXPECT_LT(hello, leave);
}

// The log of the screen (transcript.h) on the PC's display, driven as the
// BIOS drives it: each case a few steps, then the log it must give.
TEST(Transcript, EveryRowOnceInOrder) {
    using Step = std::function<void(emu::Video&, dosrun::Transcript&)>;
    auto print = [](std::string text) {
        return Step([text](emu::Video& v, dosrun::Transcript&) {
            for (char c : text)
                v.teletype(uint8_t(c));
        });
    };
    auto wait = Step([](emu::Video&, dosrun::Transcript& t) { t.key_wait(); });
    auto cls = Step([](emu::Video& v, dosrun::Transcript&) {  // as the interpreter's CLS: clear, cursor home
        v.scroll(true, 0, 0x07, 0, 0, 24, 79);
        v.set_cursor(0, 0);
    });
    auto full_screen = [](char c) {  // drawn in place, the cursor hidden
        return Step([c](emu::Video& v, dosrun::Transcript&) {
            emu::Regs r;
            r.eax = 0x0100;
            r.ecx = 0x2000;
            v.int10(r);
            for (int row = 0; row < 25; row++)
                for (int col = 0; col < 80; col++)
                    v.put_cell(row, col, uint16_t(0x0700 | uint8_t(c)));
        });
    };
    std::string same30, screen_x, screen_y;
    for (int i = 0; i < 30; i++)
        same30 += "same\n";
    for (int i = 0; i < 25; i++)
        screen_x += std::string(80, 'X') + "\n", screen_y += std::string(80, 'Y') + "\n";
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string log;
    } cases[] = {
        {"equal rows scrolled off are each kept",
         [&] {
             std::vector<Step> s;
             for (int i = 0; i < 30; i++)
                 s.push_back(print("same\r\n"));
             return s;
         }(),
         same30},
        {"CLS keeps the rows, not the blank ones below", {print("a\r\nb\r\n"), cls, print("c")}, "a\nb\nc\n"},
        {"a row typed into at a wait is written once", {print("Name: "), wait, print("Bob\r\n"), wait}, "Name: Bob\n"},
        {"a full screen once, not again when it scrolls or ends",
         {full_screen('X'), wait, wait, print("\r\n")},
         screen_x},
        {"each distinct screen; what one replaced in place first",
         {print("help"), wait, full_screen('X'), wait, full_screen('Y'), wait, full_screen('X'), wait},
         "help\n" + screen_x + screen_y + screen_x},
    };
    for (auto& c : cases) {
        emu::Machine m;
        char* buf = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buf, &size);
        {
            dosrun::Transcript t(m.video(), out);
            for (auto& step : c.steps)
                step(m.video(), t);
            EXPECT_TRUE(t.finish()) << c.what;
        }
        std::fclose(out);
        EXPECT_EQ(std::string(buf, size), c.log) << c.what;
        free(buf);
    }
}
