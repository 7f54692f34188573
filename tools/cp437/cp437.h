// Code page 437, the character set of the PC's text screen, and UTF-8:
// one table for the host side (kepconv's text, dosrun's terminal).
//
// Every byte of a text cell is a glyph, the control range included (01h is
// a smiling face, 0Dh a note), so the table maps all 256 bytes. Byte 00h is
// a blank cell and is written out as a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cp437 {

// The Unicode character that shows the glyph of each code page 437 byte.
extern const char32_t kCp437ToUnicode[256];

// The code page 437 byte for a Unicode character, or -1 when the character
// has no glyph in the code page. A few look-alikes are accepted as well
// (Greek small beta for sharp s, micro sign for mu, ohm sign for omega).
int cp437_from_unicode(char32_t c);

void append_utf8(std::string& out, char32_t c);

// UTF-8 of the glyph of one code page 437 byte; 00h is a space.
std::string glyph_utf8(uint8_t b);

// Well-formed UTF-8: no overlong forms, no surrogates.
bool is_utf8(const uint8_t* p, size_t n);

// Decodes the character at p[i] of well-formed UTF-8 and moves `i` past
// it; false, leaving `i` as it was, when the bytes there are not UTF-8.
bool next_utf8(const uint8_t* p, size_t n, size_t& i, char32_t& c);

}  // namespace cp437
