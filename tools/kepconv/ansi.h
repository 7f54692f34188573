// ANSI art (.ANS files, BBS art, DOS screen dumps) to screens, interpreted
// as DOS's ANSI.SYS console driver showed it on an 80 x 25 colour screen.
//
// The screen is a window onto a tall canvas that keeps whatever scrolls
// out of view; the canvas is cut into screens of 25 rows at the end.
//   - Writing in column 80 moves the cursor to the next row at once (when
//     wrapping is on, ESC[=7h; ESC[=7l keeps it in column 80).
//   - CR, LF (down only, the column stays), BS, TAB (spaces to the next
//     multiple of 8) and BEL (nothing) are acted on; every other byte,
//     00h-1Fh and 7Fh included, is a code page 437 glyph. ESC begins a
//     control sequence only when '[' follows.
//   - SGR: 0 reset, 1 bold = bright foreground, 5 blink = attribute bit 7,
//     7 reverse, 8 concealed, 22/25/27/28 their ends, 30-37/40-47 colours,
//     39/49 default colours; 90-97 and 100-107 (bright colours of later
//     terminals) set the bright foreground and bit 7 as 1 and 5 do.
//   - Cursor: A B C D (stopping at the window's edges), H and f (from the
//     window's top), s and u; K erases to the end of the row; 2J clears the
//     screen: the window moves to the next free screen of the canvas, so
//     each cleared screen becomes a screen of its own. Other sequences (the
//     display-mode and key-redefinition ones among them) change nothing.
//   - The art ends at the first 1Ah; a SAUCE record is recognised only as
//     the file's last 128 bytes (with its comment block before it).
//   - Art in UTF-8 with characters beyond ASCII (as `kepconv text --ansi`
//     writes it) is read as the code page 437 glyphs of its characters,
//     each drawn as a glyph even where its byte is a control byte (the
//     glyph of 0Dh is never a CR); a character without a glyph is an error
//     (AnsiArt::error). Other art is code page 437 bytes. ESC[?7l and
//     ESC[?7h turn wrapping off and on as ESC[=7l and ESC[=7h do.
//   - Art of more screens than a capture file holds (kMaxScreens) is
//     refused (AnsiArt::too_long).
//   - Only rows with something drawn count: a final line break, or a wrap
//     after the last row's 80th column, starts no screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"

namespace kepconv {

struct AnsiArt {
    std::vector<Screen> screens;
    bool has_sauce = false;
    bool sauce_ice = false;  // the SAUCE record asks for bright backgrounds
    bool too_long = false;   // more screens than a capture file holds: no screens given
    size_t after_end = 0;    // bytes after the 1Ah that ends the art (other than 1Ah), SAUCE aside
    std::string error;       // a character without a glyph: no screens given
};

AnsiArt interpret_ansi(const std::vector<uint8_t>& file);

}  // namespace kepconv
