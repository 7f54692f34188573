// mkcapture: writes a sample capture file for kepview, a few colourful
// 80 x 25 text screens back to back, each byte for byte as colour text
// video memory holds it (character, then attribute).
//
//   mkcapture OUTPUT.SCN
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_file.h"

namespace {

struct Screen {
    uint8_t cells[25][80][2];

    explicit Screen(uint8_t attr) {
        for (auto& row : cells)
            for (auto& cell : row) {
                cell[0] = ' ';
                cell[1] = attr;
            }
    }

    void put(int row, int col, uint8_t ch, uint8_t attr) {
        if (row < 0 || row >= 25 || col < 0 || col >= 80)
            return;
        cells[row][col][0] = ch;
        cells[row][col][1] = attr;
    }

    void text(int row, int col, const std::string& s, uint8_t attr) {
        for (size_t i = 0; i < s.size(); i++)
            put(row, col + (int)i, (uint8_t)s[i], attr);
    }

    void centred(int row, const std::string& s, uint8_t attr) { text(row, (80 - (int)s.size()) / 2, s, attr); }

    void fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
        for (int r = top; r <= bottom; r++)
            for (int c = left; c <= right; c++)
                put(r, c, ch, attr);
    }

    // Code page 437 frames: corners, horizontal, vertical.
    struct Frame {
        uint8_t tl, tr, bl, br, h, v;
    };

    void box(int top, int left, int bottom, int right, Frame f, uint8_t attr, bool filled = true) {
        if (filled)
            fill(top + 1, left + 1, bottom - 1, right - 1, ' ', attr);
        for (int c = left + 1; c < right; c++) {
            put(top, c, f.h, attr);
            put(bottom, c, f.h, attr);
        }
        for (int r = top + 1; r < bottom; r++) {
            put(r, left, f.v, attr);
            put(r, right, f.v, attr);
        }
        put(top, left, f.tl, attr);
        put(top, right, f.tr, attr);
        put(bottom, left, f.bl, attr);
        put(bottom, right, f.br, attr);
    }

    void shadow(int top, int left, int bottom, int right) {
        for (int r = top + 1; r <= bottom + 1; r++)
            for (int c = right + 1; c <= right + 2; c++)
                put(r, c, cells[r < 25 ? r : 24][c < 80 ? c : 79][0], 0x08);
        for (int c = left + 2; c <= right + 2; c++)
            put(bottom + 1, c, cells[bottom + 1 < 25 ? bottom + 1 : 24][c < 80 ? c : 79][0], 0x08);
    }
};

const Screen::Frame kSingle = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
const Screen::Frame kDouble = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
const Screen::Frame kDoubleTop = {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};   // double horizontal, single vertical
const Screen::Frame kDoubleSide = {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};  // single horizontal, double vertical

Screen title_screen() {
    Screen s(0x17);
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++)
            s.put(r, c, 0xB0, (uint8_t)(0x10 | ((r + c) % 3 == 0 ? 0x09 : 0x01)));
    s.box(4, 12, 18, 67, kDouble, 0x1F);
    s.shadow(4, 12, 18, 67);
    s.centred(6, " K E P V I E W ", 0x4E);
    s.centred(8, "Screen captures, one full text screen at a time", 0x1B);
    s.centred(10, "PgDn  next screen      PgUp  previous screen", 0x1F);
    s.centred(11, "Del   remove this screen from the file      ", 0x1F);
    s.centred(12, "Esc   back to DOS                           ", 0x1F);
    s.fill(14, 20, 14, 59, 0xC4, 0x19);
    s.centred(16, "sample capture 1 of 4", 0x1A);
    s.text(24, 0, " KEP.SCN ", 0x70);
    s.text(24, 9, std::string(71, ' '), 0x30);
    s.text(24, 60, "80 x 25 colour", 0x30);
    return s;
}

// The tees and crosses of the single and the double frame, as a divided
// box draws them.
void tees_and_crosses(Screen& s) {
    s.fill(6, 3, 6, 36, 0xC4, 0x1E);
    s.put(6, 2, 0xC3, 0x1E);
    s.put(6, 37, 0xB4, 0x1E);
    for (int r = 3; r < 11; r++)
        s.put(r, 20, r == 6 ? 0xC5 : 0xB3, 0x1E);
    s.put(2, 20, 0xC2, 0x1E);
    s.put(11, 20, 0xC1, 0x1E);
    s.fill(6, 42, 6, 75, 0xCD, 0x2F);
    s.put(6, 41, 0xCC, 0x2F);
    s.put(6, 76, 0xB9, 0x2F);
    for (int r = 3; r < 11; r++)
        s.put(r, 59, r == 6 ? 0xCE : 0xBA, 0x2F);
    s.put(2, 59, 0xCB, 0x2F);
    s.put(11, 59, 0xCA, 0x2F);
}

void shades_and_blocks(Screen& s) {
    const uint8_t shades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
    for (int i = 0; i < 8; i++) {
        s.fill(16, 5 + i * 4, 20, 7 + i * 4, shades[i], 0x3E);
        s.fill(16, 44 + i * 4, 20, 46 + i * 4, shades[i], (uint8_t)(0x50 | (9 + i % 7)));
    }
}

Screen box_screen() {
    Screen s(0x07);
    s.fill(0, 0, 0, 79, ' ', 0x70);
    s.text(0, 1, "File  Edit  View  Help", 0x70);
    s.put(0, 1, 'F', 0x74);
    s.put(0, 7, 'E', 0x74);
    s.put(0, 13, 'V', 0x74);
    s.put(0, 19, 'H', 0x74);
    s.box(2, 2, 11, 37, kSingle, 0x1E);
    s.text(2, 4, " single ", 0x1F);
    s.box(2, 41, 11, 76, kDouble, 0x2F);
    s.text(2, 43, " double ", 0x2E);
    s.box(13, 2, 22, 37, kDoubleTop, 0x3F);
    s.text(13, 4, " double top ", 0x30);
    s.box(13, 41, 22, 76, kDoubleSide, 0x5F);
    s.text(13, 43, " double side ", 0x5E);
    tees_and_crosses(s);
    shades_and_blocks(s);
    s.text(24, 0, std::string(80, ' '), 0x30);
    s.text(24, 1, "code page 437 box drawing   sample capture 2 of 4", 0x30);
    return s;
}

Screen colour_table() {
    Screen s(0x07);
    s.centred(0, "Text attributes: background (rows) x foreground (columns)", 0x0F);
    for (int fg = 0; fg < 16; fg++) {
        char h[4];
        std::snprintf(h, sizeof h, "%X", fg);
        s.text(2, 6 + fg * 4 + 1, h, 0x0F);
    }
    for (int bg = 0; bg < 8; bg++) {
        char h[8];
        std::snprintf(h, sizeof h, "%X_", bg);
        s.text(4 + bg * 2, 1, h, 0x0F);
        for (int fg = 0; fg < 16; fg++) {
            uint8_t attr = (uint8_t)(bg << 4 | fg);
            char cell[8];
            std::snprintf(cell, sizeof cell, "%02X", attr);
            s.put(4 + bg * 2, 6 + fg * 4, ' ', attr);
            s.text(4 + bg * 2, 6 + fg * 4 + 1, cell, attr);
            s.put(4 + bg * 2, 6 + fg * 4 + 3, ' ', attr);
        }
    }
    s.text(21, 1, "Bit 7 blinks, or brightens the background, as the display adapter is set:", 0x07);
    for (int bg = 8; bg < 16; bg++)
        s.text(22, 6 + (bg - 8) * 8, " Kep ", (uint8_t)(bg << 4 | 0x0F));
    s.text(24, 0, std::string(80, ' '), 0x70);
    s.text(24, 1, "colour table   sample capture 3 of 4", 0x70);
    return s;
}

Screen prompt_screen() {
    Screen s(0x07);
    const char* lines[] = {
        "C:\\>dir /w",
        "",
        " Volume in drive C is KEP",
        " Directory of C:\\",
        "",
        "[DOS]        AUTOEXEC.BAT CONFIG.SYS   KEP.SCN      KEPVIEW.EXE",
        "PGX21.EXE    README.TXT",
        "        6 file(s)      41,273 bytes",
        "                    1,204,224 bytes free",
        "",
        "C:\\>kepview",
    };
    int row = 0;
    for (const char* l : lines)
        s.text(row++, 0, l, 0x07);
    s.box(14, 20, 20, 59, kDouble, 0x4F);
    s.centred(16, "The end of the sample file.", 0x4E);
    s.centred(18, "Del removes a screen; Esc ends.", 0x4F);
    s.text(24, 0, std::string(80, ' '), 0x1F);
    s.text(24, 1, "sample capture 4 of 4", 0x1F);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    static const char usage[] = "usage: mkcapture OUTPUT.SCN\n"
                                "Writes four sample 80 x 25 colour text screens, 4000 bytes each,\n"
                                "whole or not at all; exit status 1 when the file could not be written.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::perror("mkcapture: standard output");
            return 1;
        }
        return 0;
    }
    // A name starting with '-' is a mistyped option, not a file to write.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == 0) {
        if (argc == 2)
            std::fprintf(stderr, "mkcapture: %s: %s\n", argv[1][0] ? "unknown option" : "empty file name", argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    static_assert(sizeof(Screen) == 4000, "screens back to back are the file's bytes");
    std::vector<Screen> screens = {title_screen(), box_screen(), colour_table(), prompt_screen()};
    std::string error;
    if (!kepconv::write_file_whole(argv[1], screens.data(), screens.size() * sizeof(Screen), error)) {
        std::fprintf(stderr, "mkcapture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
