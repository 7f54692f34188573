#include "text.h"

#include <cstdio>

#include "tools/cp437/cp437.h"

namespace kepconv {

using cp437::AppendUtf8;
using cp437::Cp437FromUnicode;
using cp437::IsUtf8;
using cp437::kCp437ToUnicode;
using cp437::NextUtf8;

namespace {

// A row up to its last cell that is not a space (or 00h, which shows blank).
int UsedWidth(const Screen& s, int row) {
    int w = kCols;
    while (w > 0 && (s.Char(row, w - 1) == ' ' || s.Char(row, w - 1) == 0))
        w--;
    return w;
}

void AppendGlyph(std::string& out, uint8_t ch) { AppendUtf8(out, ch == 0 ? U' ' : kCp437ToUnicode[ch]); }

// PC colour numbers (blue = 1, red = 4) to SGR colour numbers (red = 1,
// blue = 4); the mapping is its own inverse.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(uint8_t attr, bool ice) {
    int fg = attr & 7, bg = attr >> 4 & 7;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[0;%d;%d%sm", (attr & 8 ? 90 : 30) + kSgrColour[fg],
                  (ice && (attr & 0x80) ? 100 : 40) + kSgrColour[bg], !ice && (attr & 0x80) ? ";5" : "");
    return buf;
}

}  // namespace

std::string ScreensToText(const std::vector<Screen>& screens) {
    std::string out;
    for (size_t i = 0; i < screens.size(); i++) {
        const Screen& s = screens[i];
        int rows = kRows;
        while (rows > 0 && UsedWidth(s, rows - 1) == 0)
            rows--;
        for (int r = 0; r < rows; r++) {
            for (int c = 0, w = UsedWidth(s, r); c < w; c++)
                AppendGlyph(out, s.Char(r, c));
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

std::string ScreenToAnsi(const Screen& s, bool ice) {
    std::string out;
    for (int r = 0; r < kRows; r++) {
        // Trailing blanks on a black background look like nothing at all.
        int w = kCols;
        while (w > 0) {
            uint8_t ch = s.Char(r, w - 1), a = s.Attr(r, w - 1);
            bool dark = (a & 0x70) == 0 && !(ice && (a & 0x80));
            if (!dark || (ch != ' ' && ch != 0))
                break;
            w--;
        }
        int last = -1;
        for (int c = 0; c < w; c++) {
            if (s.Attr(r, c) != last) {
                last = s.Attr(r, c);
                out += Sgr((uint8_t)last, ice);
            }
            AppendGlyph(out, s.Char(r, c));
        }
        out += "\x1b[0m\n";
    }
    return out;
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

    void Glyph(uint8_t ch) {
        if (col_ == kCols) {  // a long line goes on in the next row
            row_++;
            col_ = 0;
        }
        EnsureRow();
        if (screens_ && !too_long_)
            screens_->back().Put(row_, col_, ch, attr_);
        col_++;
    }
    void Tab() {
        do
            Glyph(' ');
        while (col_ % 8 != 0);
    }
    void LineFeed() {
        EnsureRow();
        row_++;
        col_ = 0;
    }
    void CarriageReturn() { col_ = 0; }
    void FormFeed() {
        EnsureRow();
        ended_ = true;
    }
    // The text has ended: an empty text is one blank screen.
    void Finish() {
        if (count_ == 0)
            NewScreen();
    }
    size_t Count() const { return count_; }
    // More screens than a capture file holds: the layout has stopped.
    bool TooLong() const { return too_long_; }

private:
    void EnsureRow() {
        if (ended_ || row_ == kRows) {
            NewScreen();
            row_ = col_ = 0;
            ended_ = false;
        }
    }
    void NewScreen() {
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

}  // namespace

bool TextToScreens(const std::vector<uint8_t>& text, uint8_t attr, std::vector<Screen>& screens, std::string& error) {
    size_t n = 0;
    while (n < text.size() && text[n] != 0x1A)
        n++;
    size_t start = n >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF ? 3 : 0;
    const uint8_t* p = text.data();
    bool utf8 = IsUtf8(p + start, n - start);  // otherwise code page 437 bytes

    // Lays the text out on `layout`; false for a character without a glyph.
    auto lay = [&](TextLayout& layout) {
        int line = 1, column = 1;
        for (size_t i = start; i < n && !layout.TooLong();) {
            char32_t c = p[i];
            if (!utf8)
                i++, c = c < 0x80 ? c : kCp437ToUnicode[c];
            else
                NextUtf8(p, n, i, c);
            if (c == '\n') {
                layout.LineFeed();
                line++, column = 0;
            } else if (c == '\r') {
                if (i == n || p[i] != '\n')
                    layout.CarriageReturn();
            } else if (c == '\f') {
                layout.FormFeed();
            } else if (c == '\t') {
                layout.Tab();
            } else {
                int b = Cp437FromUnicode(c);
                if (b < 0) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "line %d, column %d: U+%04X has no code page 437 glyph", line,
                                  column, (unsigned)c);
                    error = buf;
                    return false;
                }
                layout.Glyph((uint8_t)b);
            }
            column++;
        }
        layout.Finish();
        return true;
    };
    TextLayout counted(attr, nullptr);
    if (!lay(counted))
        return false;
    if (counted.TooLong()) {
        error = kTooManyScreens;
        return false;
    }
    screens.clear();
    screens.reserve(counted.Count());
    TextLayout layout(attr, &screens);
    lay(layout);
    return true;
}

}  // namespace kepconv
