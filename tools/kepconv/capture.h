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

// The largest capture file: KEPVIEW keeps the file's size and positions in
// signed 32-bit numbers, so it opens files of up to 2,147,483,647 bytes,
// 536,870 whole screens.
constexpr uint64_t kMaxCaptureBytes = 0x7FFFFFFF;
constexpr size_t kMaxScreens = kMaxCaptureBytes / kScreenBytes;  // 536,870
inline constexpr char kTooManyScreens[] =
    "more than 536,870 screens, the most a capture file holds (KEPVIEW opens up to 2,147,483,647 bytes)";

struct Screen {
    std::array<uint8_t, kScreenBytes> bytes;

    explicit Screen(uint8_t attr = kBlankAttr) { clear(attr); }

    void clear(uint8_t attr) {
        for (size_t i = 0; i < kScreenBytes; i += 2) {
            bytes[i] = ' ';
            bytes[i + 1] = attr;
        }
    }
    uint8_t character(int row, int col) const { return bytes[160 * row + 2 * col]; }
    uint8_t attr(int row, int col) const { return bytes[160 * row + 2 * col + 1]; }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        bytes[160 * row + 2 * col] = ch;
        bytes[160 * row + 2 * col + 1] = attr;
    }
    bool operator==(const Screen& o) const { return bytes == o.bytes; }
};
// Screens back to back in memory are a capture file's bytes.
static_assert(sizeof(Screen) == kScreenBytes, "a Screen is its 4000 bytes");

// A capture file cut into screens. A last record shorter than 4000 bytes is
// completed with blank cells (space, attribute 07h); a lone character byte
// at its very end gets attribute 07h.
struct Capture {
    std::vector<Screen> screens;
    size_t file_bytes = 0;
    size_t short_bytes = 0;  // size of a short last record; 0 when there is none
};

// Reads a capture file, refusing one larger than KEPVIEW opens; with
// `cells` false only its size is taken (Capture::screens stays empty).
bool read_capture(const std::string& path, bool cells, Capture& capture, std::string& error);

std::vector<uint8_t> join_screens(const std::vector<Screen>& screens);

// Writes screens to a capture file, whole or not at all.
bool write_capture(const std::string& path, const std::vector<Screen>& screens, std::string& error);

}  // namespace kepconv
