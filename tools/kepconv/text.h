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

// All 25 rows of a screen, coloured with SGR sequences for a terminal
// (16 colours; bit 7 as blink, or as a bright background with `ice`).
std::string screen_to_ansi(const Screen& screen, bool ice);

// Plain text to screens: LF or CR LF ends a line, 25 lines fill a screen,
// a form feed ends a screen (right after 25 lines, an empty one; at the
// end of the text, nothing follows), a line longer than 80 columns goes on
// in the next row, tabs stop every 8 columns, the text ends at the first
// 1Ah. UTF-8 text is mapped to code page 437 (a character without a glyph
// there is an error naming its line and column); text that is not UTF-8 is
// taken as code page 437 bytes. An empty text gives one blank screen.
bool text_to_screens(const std::vector<uint8_t>& text, uint8_t attr, std::vector<Screen>& screens, std::string& error);

}  // namespace kepconv
