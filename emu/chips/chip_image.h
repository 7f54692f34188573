// Chip contents as files: raw binary, and Intel HEX as PIC assemblers and
// programmers write it (the 8-bit merged layout: data records and one end
// record; each 14-bit word at byte address 2n, low byte first).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace emu {

// The most a chip's file holds: far more than the largest image (a 24C16's
// 2048 bytes) or the Intel HEX of a PIC16F84A, even in records of a byte.
constexpr uint64_t kMaxChipFileBytes = 1 << 20;

// The whole file; false with a reason when it cannot be read or holds more
// than kMaxChipFileBytes (said before a byte is read).
bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Replaces the file whole (host_file.h): the old one stays as it was when
// the write fails.
bool write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Parses Intel HEX text into byte address -> value. Takes data (00), end of
// file (01), extended segment (02: base = value * 16) and extended linear
// (04: base = value << 16) records, and ignores start addresses (03 CS:IP,
// 05 EIP, 4 bytes each); blank lines are skipped, and a DOS end-of-file
// mark (1Ah) ends the text. Refuses a
// record with a bad checksum, a wrong length, an unknown type, text after
// the end record, a missing end record, or an address given twice with
// different values. Errors name the line (both lines for an address given
// two values).
bool parse_intel_hex(const std::string& text, std::map<uint32_t, uint8_t>* bytes, std::string* error);

// Writes runs of consecutive addresses as data records of up to 16 bytes
// (none crossing a 64 KiB boundary; addresses must stay below 10000h, as
// the 8-bit merged layout has no extended records), then the end record.
// Lines end in CR LF, as DOS tools expect.
std::string format_intel_hex(const std::map<uint32_t, uint8_t>& bytes);

}  // namespace emu
