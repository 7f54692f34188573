// Keyword tables: a constant string of entries, each a code byte followed
// directly by an upper-case keyword, ended by one NUL. A text is looked up
// by its first occurrence anywhere in the string, and the byte just before
// that occurrence is its code, so abbreviations select the first keyword
// that begins with them.
#pragma once
#include <stdint.h>

extern "C" {
// Pin names and service names, read by interrupt 52h.
extern const uint8_t PinTable[55];
// Command-line keywords.
extern const uint8_t CommandTable[40];
// The help-file name handed out by interrupt 52h, function 8.
extern const char HelpFileName[6];
}

// Codes of PinTable beyond the PinCodes.
enum : uint8_t {
    kKeyGetPin = 0x5B,
    kKeySetPin = 0x5C,
    kKeyHelpFile = 0x5D,
};

// Codes of CommandTable beyond the port numbers 1-4.
enum : uint8_t {
    kKeyBypass = 5,
    kKeyHigh = 6,
    kKeyRemove = 0x63,
};

// What a lookup gives when the text finds nothing.
constexpr uint16_t kNoKeyword = 0xFFFF;

// Looks up the NUL-terminated text at seg:off in `table`: the code byte
// before the text's first occurrence, or kNoKeyword for an empty text, a
// text that does not occur, or one that occurs only at the table's very
// start (no byte lies before it). The text is read through far memory, at
// most 56 bytes of it (longer texts cannot occur), so a caller's
// unterminated buffer cannot run the scan away.
uint16_t LookupKeyword(const uint8_t *table, uint16_t seg, uint16_t off);
