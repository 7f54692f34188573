// Terminal input decoding and the code page 437 glyphs of dosrun.
#include <gtest/gtest.h>

#include "terminal.h"

using emu::KeyDecoder;
using emu::TermKey;

TEST(Terminal, KeySequencesBecomeBiosKeys) {
    struct Case {
        std::string bytes;
        uint8_t ascii, scan;
    } cases[] = {
        {"\x1b[5~", 0, 0x49}, {"\x1b[6~", 0, 0x51}, {"\x1b[3~", 0, 0x53}, {"\x1b[A", 0, 0x48},
        {"\x1b[D", 0, 0x4B},  {"\x1bOP", 0, 0x3B},  {"\r", 0x0D, 0x1C},    {"\n", 0x0D, 0x1C},
        {"\x7f", 0x08, 0x0E}, {"a", 'a', 0},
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
