#include "text.h"

#include <cstdio>

#include "tools/cp437/cp437.h"

namespace kepconv {

using cp437::append_utf8;
using cp437::cp437_from_unicode;
using cp437::is_utf8;
using cp437::kCp437ToUnicode;
using cp437::next_utf8;

namespace {

// A row up to its last cell that is not a space (or 00h, which shows blank).
int used_width(const Screen& s, int row) {
    int w = kCols;
    while (w > 0 && (s.character(row, w - 1) == ' ' || s.character(row, w - 1) == 0))
        w--;
    return w;
}

void append_glyph(std::string& out, uint8_t ch) { append_utf8(out, ch == 0 ? U' ' : kCp437ToUnicode[ch]); }

// PC colour numbers (blue = 1, red = 4) to SGR colour numbers (red = 1,
// blue = 4); the mapping is its own inverse.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr(uint8_t attr, bool ice) {
    int fg = attr & 7, bg = attr >> 4 & 7;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[0;%d;%d%sm", (attr & 8 ? 90 : 30) + kSgrColour[fg],
                  (ice && (attr & 0x80) ? 100 : 40) + kSgrColour[bg], !ice && (attr & 0x80) ? ";5" : "");
    return buf;
}

}  // namespace

std::string screens_to_text(const std::vector<Screen>& screens) {
    std::string out;
    for (size_t i = 0; i < screens.size(); i++) {
        const Screen& s = screens[i];
        int rows = kRows;
        while (rows > 0 && used_width(s, rows - 1) == 0)
            rows--;
        for (int r = 0; r < rows; r++) {
            for (int c = 0, w = used_width(s, r); c < w; c++)
                append_glyph(out, s.character(r, c));
            out += '\n';
        }
        // 25 lines end a screen, a form feed ends a shorter one; the end of
        // the text ends the last, unless it is a blank screen after others.
        bool last = i + 1 == screens.size();
        if (rows < kRows && (!last || (rows == 0 && i > 0)))
            out += '\f';
    }
    return out;
}

namespace {

// The cells of a row up to the last one that is not a space in 07h (the
// rest is what ESC[K leaves after SGR 0).
int ansi_width(const Screen& s, int row) {
    int w = kCols;
    while (w > 0 && s.character(row, w - 1) == ' ' && s.attr(row, w - 1) == kBlankAttr)
        w--;
    return w;
}

// 00h shows blank on the VGA and has no character of its own: the cell is
// erased in its colours (ECH), the byte itself follows (a terminal ignores
// NUL, ANSI.SYS shows it as a glyph) and the cursor is set to the next
// column (CHA, which ANSI.SYS ignores).
void append_ansi_cell(std::string& out, uint8_t ch, int col) {
    if (ch != 0) {
        append_utf8(out, kCp437ToUnicode[ch]);
        return;
    }
    out += "\x1b[X";
    out += '\0';
    out += "\x1b[" + std::to_string(col + 2) + "G";
}

// Whether "SAUCE00" begins at (row, col): the colour is then given again
// after its S, so that the text never holds what reads as a SAUCE record.
bool sauce_at(const Screen& s, int row, int col, int width) {
    static const char kSauce[] = "SAUCE00";
    for (int k = 0; k < 7; k++)
        if (col + k >= width || s.character(row, col + k) != (uint8_t)kSauce[k])
            return false;
    return true;
}

std::string ansi_row(const Screen& s, int row, bool ice) {
    std::string out;
    int width = ansi_width(s, row), last = -1;
    for (int c = 0; c < width; c++) {
        if (s.attr(row, c) != last || (c > 0 && sauce_at(s, row, c - 1, width))) {
            last = s.attr(row, c);
            out += sgr((uint8_t)last, ice);
        }
        append_ansi_cell(out, s.character(row, c), c);
    }
    // A full row leaves the cursor on its last cell (wrapping is off).
    out += width < kCols ? "\x1b[0m\x1b[K\r\n" : "\x1b[0m\r\n";
    return out;
}

}  // namespace

std::string screens_to_ansi(const std::vector<Screen>& screens, bool ice) {
    std::string out = "\x1b[?7l";  // no wrap at column 80: each row ends in CR LF
    for (const Screen& s : screens)
        for (int r = 0; r < kRows; r++)
            out += ansi_row(s, r, ice);
    return out + "\x1b[?7h";
}

namespace {

// Lays text out on screens: the cursor moves on a row and down the rows.
// 25 rows end a screen, and so does a form feed (after 25 rows, an empty
// screen); the next screen begins when something comes after, so a final
// line break or form feed begins none. Without `screens` it only counts
// them, and the screens are then made in memory reserved once.
class TextLayout {
public:
    TextLayout(uint8_t attr, std::vector<Screen>* screens) : attr_(attr), screens_(screens) {}

    void glyph(uint8_t ch) {
        if (col_ == kCols) {  // a long line goes on in the next row
            row_++;
            col_ = 0;
        }
        ensure_row();
        if (screens_ && !too_long_)
            screens_->back().put(row_, col_, ch, attr_);
        col_++;
    }
    void tab() {
        do
            glyph(' ');
        while (col_ % 8 != 0);
    }
    void line_feed() {
        ensure_row();
        row_++;
        col_ = 0;
    }
    void carriage_return() { col_ = 0; }
    void form_feed() {
        ensure_row();
        ended_ = true;
    }
    // The text has ended: an empty text is one blank screen.
    void finish() {
        if (count_ == 0)
            new_screen();
    }
    size_t count() const { return count_; }
    // More screens than a capture file holds: the layout has stopped.
    bool too_long() const { return too_long_; }

private:
    void ensure_row() {
        if (ended_ || row_ == kRows) {
            new_screen();
            row_ = col_ = 0;
            ended_ = false;
        }
    }
    void new_screen() {
        if (count_ == kMaxScreens) {
            too_long_ = true;
            return;
        }
        count_++;
        if (screens_)
            screens_->emplace_back(attr_);
    }

    uint8_t attr_;
    std::vector<Screen>* screens_;
    size_t count_ = 0;
    int row_ = 0, col_ = 0;
    bool ended_ = true;  // no screen begun yet, or the last ended by a form feed
    bool too_long_ = false;
};

// The characters of a text: from after a UTF-8 byte order mark up to the
// first 1Ah, as UTF-8 when all of that is UTF-8, else as code page 437 bytes.
struct TextSource {
    const uint8_t* p;
    size_t start, end;
    bool utf8;
};

TextSource text_source(const std::vector<uint8_t>& text) {
    size_t n = 0;
    while (n < text.size() && text[n] != 0x1A)
        n++;
    size_t start = n >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF ? 3 : 0;
    return {text.data(), start, n, is_utf8(text.data() + start, n - start)};
}

// The character at p[i]; `i` moves past it.
char32_t next_char(const TextSource& t, size_t& i) {
    char32_t c = t.p[i];
    if (!t.utf8) {
        i++;
        return c < 0x80 ? c : kCp437ToUnicode[c];
    }
    next_utf8(t.p, t.end, i, c);
    return c;
}

std::string no_glyph_error(int line, int column, char32_t c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "line %d, column %d: U+%04X has no code page 437 glyph", line, column, (unsigned)c);
    return buf;
}

// Lays the text out on `layout`; false for a character without a glyph.
bool lay_out(const TextSource& t, TextLayout& layout, std::string& error) {
    int line = 1, column = 1;
    for (size_t i = t.start; i < t.end && !layout.too_long();) {
        char32_t c = next_char(t, i);
        if (c == '\n') {
            layout.line_feed();
            line++, column = 0;
        } else if (c == '\r') {
            if (i == t.end || t.p[i] != '\n')
                layout.carriage_return();
        } else if (c == '\f') {
            layout.form_feed();
        } else if (c == '\t') {
            layout.tab();
        } else {
            int b = cp437_from_unicode(c);
            if (b < 0) {
                error = no_glyph_error(line, column, c);
                return false;
            }
            layout.glyph((uint8_t)b);
        }
        column++;
    }
    layout.finish();
    return true;
}

}  // namespace

bool text_to_screens(const std::vector<uint8_t>& text, uint8_t attr, std::vector<Screen>& screens, std::string& error) {
    TextSource source = text_source(text);
    TextLayout counted(attr, nullptr);
    if (!lay_out(source, counted, error))
        return false;
    if (counted.too_long()) {
        error = kTooManyScreens;
        return false;
    }
    screens.clear();
    screens.reserve(counted.count());
    TextLayout layout(attr, &screens);
    lay_out(source, layout, error);
    return true;
}

}  // namespace kepconv
