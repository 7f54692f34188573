// Capture files: 80 x 25 text screens back to back, each 4000 bytes exactly
// as colour text video memory holds it (character, then attribute, row by
// row from the top left), with no header, trailer or count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kepconv {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr size_t kScreenBytes = 2 * kRows * kCols;  // 4000
constexpr uint8_t kBlankAttr = 0x07;                // light grey on black

struct Screen {
    std::array<uint8_t, kScreenBytes> bytes;

    explicit Screen(uint8_t attr = kBlankAttr) { Clear(attr); }

    void Clear(uint8_t attr)
    {
        for (size_t i = 0; i < kScreenBytes; i += 2) {
            bytes[i] = ' ';
            bytes[i + 1] = attr;
        }
    }
    uint8_t Char(int row, int col) const { return bytes[160 * row + 2 * col]; }
    uint8_t Attr(int row, int col) const { return bytes[160 * row + 2 * col + 1]; }
    void Put(int row, int col, uint8_t ch, uint8_t attr)
    {
        bytes[160 * row + 2 * col] = ch;
        bytes[160 * row + 2 * col + 1] = attr;
    }
    bool operator==(const Screen &o) const { return bytes == o.bytes; }
};

// A capture file cut into screens. A last record shorter than 4000 bytes is
// completed with blank cells (space, attribute 07h); a lone character byte
// at its very end gets attribute 07h.
struct Capture {
    std::vector<Screen> screens;
    size_t file_bytes = 0;
    size_t short_bytes = 0;  // size of a short last record; 0 when there is none
};

Capture SplitCapture(const std::vector<uint8_t> &file);
std::vector<uint8_t> JoinScreens(const std::vector<Screen> &screens);

// Whole-file reading and writing. Errors come back as one line naming the
// file ("KEP.SCN: No such file or directory").
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data, std::string &error);

// Writes through a temporary file in the same directory, renamed over
// `path` only when every byte is on disk: `path` is either left as it was
// or holds all of `data`, never a part.
bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &data, std::string &error);

}  // namespace kepconv
