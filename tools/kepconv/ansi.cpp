#include "ansi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "tools/cp437/cp437.h"

namespace kepconv {

namespace {

constexpr size_t kSauceBytes = 128;
constexpr size_t kCommentLine = 64;

// The art's bytes: up to the SAUCE record (and its comment block) if the
// file ends in one, then up to the first 1Ah.
size_t art_length(const std::vector<uint8_t>& f, AnsiArt& art) {
    size_t n = f.size();
    if (n >= kSauceBytes && std::memcmp(&f[n - kSauceBytes], "SAUCE00", 7) == 0) {
        const uint8_t* sauce = &f[n - kSauceBytes];
        art.has_sauce = true;
        art.sauce_ice = sauce[94] == 1 && sauce[95] == 1 && (sauce[105] & 1);  // character art, ANSi, iCE
        n -= kSauceBytes;
        size_t comments = 5 + kCommentLine * sauce[104];
        if (sauce[104] && n >= comments && std::memcmp(&f[n - comments], "COMNT", 5) == 0)
            n -= comments;
    }
    size_t end = std::find(f.begin(), f.begin() + n, 0x1A) - f.begin();
    art.after_end = (size_t)std::count_if(f.begin() + end, f.begin() + n, [](uint8_t b) { return b != 0x1A; });
    return end;
}

// The art's bytes as code page 437: UTF-8 art (with characters beyond
// ASCII, as `kepconv text --ansi` writes) decoded, each character beyond
// ASCII its glyph's byte; `glyphs` lists where such a byte is below 20h,
// a glyph that ANSI.SYS would otherwise act on. Other art as it is.
struct ArtBytes {
    std::vector<uint8_t> bytes;
    std::vector<size_t> glyphs;
};

std::string no_glyph(size_t line, size_t column, char32_t c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "line %zu, column %zu: U+%04X has no code page 437 glyph", line, column,
                  (unsigned)c);
    return buf;
}

bool decode_utf8_art(const uint8_t* p, size_t n, ArtBytes& out, std::string& error) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < n; column++) {
        char32_t c;
        cp437::next_utf8(p, n, i, c);
        int b = c < 0x80 ? (int)c : cp437::cp437_from_unicode(c);
        if (b < 0) {
            error = no_glyph(line, column, c);
            return false;
        }
        if (c >= 0x80 && b < 0x20)
            out.glyphs.push_back(out.bytes.size());
        if (c == '\n')
            line++, column = 0;
        out.bytes.push_back((uint8_t)b);
    }
    return true;
}

bool is_utf8_beyond_ascii(const uint8_t* p, size_t n) {
    return std::any_of(p, p + n, [](uint8_t b) { return b >= 0x80; }) && cp437::is_utf8(p, n);
}

// Without `draw` it only follows the cursor and counts the screens, and
// the screens are then drawn in memory reserved once.
class AnsiSys {
public:
    AnsiSys(bool draw, size_t screens) : draw_(draw) { canvas_.reserve(screens); }

    size_t count() const { return std::max<size_t>(1, (used_ + kRows - 1) / kRows); }

    // `glyphs`: where a byte is a glyph whatever its value, in order.
    void feed(const uint8_t* p, size_t n, const std::vector<size_t>& glyphs) {
        auto next_glyph = glyphs.begin();
        for (size_t i = 0; i < n && !too_long_;) {
            if (next_glyph != glyphs.end() && *next_glyph == i) {
                next_glyph++;
                glyph(p[i++]);
            } else if (p[i] == 0x1B && i + 1 < n && p[i + 1] == '[')
                i = sequence(p, n, i + 2);
            else
                byte(p[i++]);
        }
    }

    // Something was drawn below the most screens a capture file holds: the
    // interpreter has stopped there.
    bool too_long() const { return too_long_; }

    // The canvas's screens with something drawn on them (at least one).
    std::vector<Screen> take_screens() {
        canvas_.resize(count());
        return std::move(canvas_);
    }

private:
    void byte(uint8_t b) {
        switch (b) {
        case 0x07:
            break;
        case 0x08:
            x_ = std::max(0, x_ - 1);
            break;
        case 0x09:
            for (int k = 8 - x_ % 8; k > 0; k--)
                glyph(' ');
            break;
        case 0x0A:
            line_feed();
            break;
        case 0x0D:
            x_ = 0;
            break;
        default:
            glyph(b);
            break;
        }
    }

    void glyph(uint8_t ch) {
        put(y_, x_, ch);
        used_ = std::max(used_, y_ + 1);
        if (x_ < kCols - 1) {
            x_++;
        } else if (wrap_) {
            x_ = 0;
            line_feed();
        }
    }

    void line_feed() {
        y_++;
        if (y_ > top_ + kRows - 1)
            top_ = y_ - (kRows - 1);
    }

    // Parses ESC [ params final, starting after the '['; returns the index
    // after the sequence. A byte that cannot belong to a sequence ends it
    // unfinished and is then handled as an ordinary byte.
    size_t sequence(const uint8_t* p, size_t n, size_t i) {
        std::vector<int> params;
        int value = -1;  // -1: no digits yet
        bool mode = false;
        for (; i < n; i++) {
            uint8_t b = p[i];
            if (b >= '0' && b <= '9') {
                value = std::min(9999, (value < 0 ? 0 : value * 10) + (b - '0'));
            } else if (b == ';') {
                params.push_back(value);
                value = -1;
            } else if (b >= 0x3C && b <= 0x3F) {  // < = > ?
                mode = true;
            } else if (b == '"' || b == '\'') {  // key redefinition strings
                size_t close = i + 1;
                while (close < n && p[close] != b)
                    close++;
                i = close;
            } else if (b >= 0x20 && b <= 0x2F) {  // intermediate bytes
                continue;
            } else if (b >= 0x40 && b <= 0x7E) {
                params.push_back(value);
                execute(b, params, mode);
                return i + 1;
            } else {
                return i;
            }
        }
        return i;
    }

    static int param(const std::vector<int>& ps, size_t k, int dflt) {
        return k < ps.size() && ps[k] > 0 ? ps[k] : dflt;
    }

    void execute(uint8_t final, const std::vector<int>& ps, bool mode) {
        switch (final) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'H':
        case 'f':
            move_cursor(final, ps);
            break;
        case 'J':
            if (ps[0] == 2)
                clear_screen();
            break;
        case 'K':
            erase_to_end_of_row();
            break;
        case 's':
            saved_x_ = x_, saved_row_ = y_ - top_;
            break;
        case 'u':
            x_ = saved_x_, y_ = top_ + saved_row_;
            break;
        case 'h':
        case 'l':
            if (mode && ps[0] == 7)
                wrap_ = final == 'h';
            break;
        case 'm':
            for (int p : ps)
                sgr(p < 0 ? 0 : p);
            break;
        default:
            break;
        }
    }

    // A B C D by a count (stopping at the window's edges), H and f to a
    // row and column counted from the window's top left.
    void move_cursor(uint8_t final, const std::vector<int>& ps) {
        int n = param(ps, 0, 1);
        switch (final) {
        case 'A':
            y_ = std::max(top_, y_ - n);
            break;
        case 'B':
            y_ = std::min(top_ + kRows - 1, y_ + n);
            break;
        case 'C':
            x_ = std::min(kCols - 1, x_ + n);
            break;
        case 'D':
            x_ = std::max(0, x_ - n);
            break;
        default:  // 'H', 'f'
            y_ = top_ + std::min(param(ps, 0, 1), kRows) - 1;
            x_ = std::min(param(ps, 1, 1), kCols) - 1;
            break;
        }
    }

    void erase_to_end_of_row() {
        for (int x = x_; x < kCols; x++)
            put(y_, x, ' ');
        used_ = std::max(used_, y_ + 1);
    }

    void sgr(int p) {
        static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // SGR colour to PC colour
        if (p == 0) {
            fg_ = 7, bg_ = 0;
            bold_ = blink_ = reverse_ = conceal_ = false;
        } else if (p == 1)
            bold_ = true;
        else if (p == 5 || p == 6)
            blink_ = true;
        else if (p == 7)
            reverse_ = true;
        else if (p == 8)
            conceal_ = true;
        else if (p == 21 || p == 22)
            bold_ = false;
        else if (p == 25)
            blink_ = false;
        else if (p == 27)
            reverse_ = false;
        else if (p == 28)
            conceal_ = false;
        else if (p >= 30 && p <= 37)
            fg_ = kPcColour[p - 30];
        else if (p == 39)
            fg_ = 7;
        else if (p >= 40 && p <= 47)
            bg_ = kPcColour[p - 40];
        else if (p == 49)
            bg_ = 0;
        else if (p >= 90 && p <= 97)
            fg_ = kPcColour[p - 90], bold_ = true;
        else if (p >= 100 && p <= 107)
            bg_ = kPcColour[p - 100], blink_ = true;
    }

    uint8_t attr() const {
        int f = fg_, b = bg_;
        if (reverse_)
            std::swap(f, b);
        if (conceal_)
            return (uint8_t)((blink_ ? 0x80 : 0) | b << 4 | b);
        return (uint8_t)((blink_ ? 0x80 : 0) | b << 4 | (bold_ ? 8 : 0) | f);
    }

    // The window moves to the first screen of the canvas that nothing has
    // been drawn on and is filled with blanks in the current attribute.
    void clear_screen() {
        top_ = (used_ + kRows - 1) / kRows * kRows;
        if (draw_ && (uint64_t)top_ / kRows < kMaxScreens)
            screen_at(top_)->clear(attr());
        y_ = top_;
        x_ = 0;
    }

    // The canvas's screen holding row y, within the most screens a capture
    // file holds.
    Screen* screen_at(int64_t y) {
        size_t screen = (size_t)((uint64_t)y / kRows);
        if (canvas_.size() <= screen)
            canvas_.resize(screen + 1);
        return &canvas_[screen];
    }

    void put(int64_t y, int x, uint8_t ch) {
        if ((uint64_t)y / kRows >= kMaxScreens)
            too_long_ = true;
        else if (draw_)
            screen_at(y)->put((int)(y % kRows), x, ch, attr());
    }

    std::vector<Screen> canvas_;  // blank cells where nothing was drawn
    int64_t used_ = 0;            // rows with something drawn on them
    int64_t top_ = 0;             // canvas row at the top of the window
    int64_t y_ = 0;               // cursor: canvas row
    int x_ = 0;                   // cursor: column
    int saved_row_ = 0, saved_x_ = 0;
    bool wrap_ = true;
    bool draw_;
    bool too_long_ = false;
    int fg_ = 7, bg_ = 0;  // PC colour numbers
    bool bold_ = false, blink_ = false, reverse_ = false, conceal_ = false;
};

}  // namespace

AnsiArt interpret_ansi(const std::vector<uint8_t>& file) {
    AnsiArt art;
    size_t n = art_length(file, art);
    const uint8_t* p = file.data();
    ArtBytes decoded;
    if (is_utf8_beyond_ascii(p, n)) {
        if (!decode_utf8_art(p, n, decoded, art.error))
            return art;
        p = decoded.bytes.data(), n = decoded.bytes.size();
    }
    AnsiSys counted(false, 0);
    counted.feed(p, n, decoded.glyphs);
    art.too_long = counted.too_long();
    if (art.too_long)
        return art;
    AnsiSys sys(true, counted.count() + 1);  // + a cleared screen nothing was drawn on
    sys.feed(p, n, decoded.glyphs);
    art.screens = sys.take_screens();
    return art;
}

}  // namespace kepconv
