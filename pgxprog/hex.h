// Intel HEX records: a reader fed with the file a block at a time, and the
// formatting of one record. The same source builds for DOS and for the host
// (plain C++ on <stdint.h>, no library calls).
//
// A record is  ':' LL AAAA TT DD... CC  in hexadecimal digits (either case):
// LL data bytes, a 16-bit address high byte first, the type, the data and a
// checksum that makes the 8-bit sum of all bytes from LL on zero. Types:
//   00 data            at base + AAAA + i
//   01 end of file     no data; only blank lines may follow it
//   02 segment base    base = value * 16; AAAA + i wraps inside 64 KiB
//   03, 05 start address (4 bytes): ignored
//   04 linear base     base = value << 16
// Lines end in LF or CR LF; blank lines are allowed; a DOS end-of-file
// mark (1Ah) ends the text; a file without an end record is refused. A
// byte given again must have the value it had (the sink says so). A record
// whose LL counts 16-bit words (INHX16, as gpasm -a inhx16 writes: twice
// LL data bytes, the checksum right over them) is refused as such.
#pragma once
#include <stdint.h>

enum HexError : uint8_t {
    kHexOk = 0,
    kHexSyntax,    // not a record: no ':', odd digits, a non-hex character
    kHexLength,    // LL does not match the record's length, or a too long line
    kHexChecksum,  // the bytes do not sum to zero
    kHexType,      // a record type other than 00 to 05
    kHexWords,     // LL counts words: twice LL data bytes (INHX16)
    kHexOutside,   // data at an address the device does not have
    kHexValue,     // a value the cell cannot hold (the sink says so)
    kHexNoEnd,     // no end-of-file record
    kHexAfterEnd,  // a line that is not blank after the end-of-file record
    kHexTwice,     // a byte given again with another value (the sink says so)
};

// Receives each data byte; returns kHexOk, kHexOutside, kHexValue or
// kHexTwice.
typedef HexError (*HexSink)(void *context, uint32_t address, uint8_t value);

constexpr unsigned kHexMaxLine = 1 + 2 * (4 + 255 + 1);  // ':' and 260 bytes

struct HexReader {
    HexSink sink;
    void *context;
    uint32_t base;   // from the last 02 or 04 record
    bool segmented;  // base came from a 02 record
    bool ended;      // end record seen
    bool stopped;    // the end-of-file mark 1Ah seen: nothing more is read
    HexError error;
    uint16_t line_number;        // of the line being read (from 1)
    uint32_t error_address;      // for kHexOutside, kHexValue and kHexTwice
    uint16_t length;             // characters of the current line so far
    char line[kHexMaxLine + 1];  // room for the CR before an LF
};

void HexBegin(HexReader *r, HexSink sink, void *context);
// Feeds the next n bytes of the file. Returns false once an error is found
// (r->error, r->line_number); later calls do nothing.
bool HexFeed(HexReader *r, const char *data, uint16_t n);
// The end of the file: the last line without its line end, and the end
// record's presence. Returns false on an error.
bool HexFinish(HexReader *r);

// A sink that finds the first line giving `address`: it stops the reader
// there with kHexTwice (context: a HexSearch), so that r->line_number
// names the line that first gave a byte given twice.
struct HexSearch {
    uint32_t address;
};
HexError HexFindAddress(void *search, uint32_t address, uint8_t value);

// The text of an error, without the line number: "bad checksum".
const char *HexErrorText(HexError e);

// Writes one record with its CR LF to `out` (room for 2 * count + 13
// characters) and returns its length.
uint16_t HexFormat(char *out, uint8_t type, uint16_t address, const uint8_t *data, uint8_t count);
