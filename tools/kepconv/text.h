// Screens as text and text as screens.
//
// Text form of a screen: its rows as UTF-8 lines, trailing spaces and
// trailing empty rows left out. 25 lines end a screen; a form feed ends a
// shorter one (the last screen needs none, unless it is a blank screen
// after others). `text_to_screens` reads this form back, so the screens of
// any capture come back from their text (in the attribute given, 00h as a
// space), and text in this form comes back unchanged through
// `text_to_screens` and `screens_to_text`.
#pragma once

#include <string>
#include <vector>

#include "capture.h"

namespace kepconv {

std::string screens_to_text(const std::vector<Screen>& screens);

// The screens in colour for a terminal, and for `make` to read back byte
// for byte (interpret_ansi): all 25 rows of each, every row ended by CR LF
// with wrapping at column 80 off (ESC[?7l, on again at the end), colours
// as SGR sequences (16 colours; bit 7 as blink, or with `ice` as a bright
// background: 100-107), the characters as UTF-8 of their glyphs, 00h as
// ESC[X NUL ESC[nG (blank on a terminal, the byte for ANSI.SYS), cells
// after a row's last that is not a space in 07h left to ESC[K.
std::string screens_to_ansi(const std::vector<Screen>& screens, bool ice);

// Plain text to screens: LF or CR LF ends a line, 25 lines fill a screen,
// a form feed ends a screen (right after 25 lines, an empty one; at the
// end of the text, nothing follows), a line longer than 80 columns goes on
// in the next row, tabs stop every 8 columns, the text ends at the first
// 1Ah. UTF-8 text is mapped to code page 437 (a character without a glyph
// there is an error naming its line and column); text that is not UTF-8 is
// taken as code page 437 bytes. An empty text gives one blank screen.
bool text_to_screens(const std::vector<uint8_t>& text, uint8_t attr, std::vector<Screen>& screens, std::string& error);

}  // namespace kepconv
