// `kepconv png`: the pictures decoded again with libpng, and the colours of
// known cells checked pixel by pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <array>

#include "helpers.h"

using namespace kepconv_test;

namespace {

using kepconv::Screen;
using Rgb = std::array<int, 3>;

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[3 * ((size_t)y * width + x)];
        return {p[0], p[1], p[2]};
    }
    // A pixel inside the cell, `dy` lines below its top.
    Rgb cell(int row, int col, int dy = 8) const { return at(col * 8 + 3, row * 16 + dy); }
};

Picture decode(const std::string& path) {
    std::string bytes = read_bytes(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << path << ": not a PNG: " << image.message;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = image.width;
    p.height = image.height;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) << image.message;
    return p;
}

// The 16 colours of the PC's text palette.
const Rgb kPalette[16] = {{0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
                          {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
                          {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

// Row 0: a full block in each foreground colour. Row 1: blanks on blue, on
// black with bit 7, on red with bit 7; an upper half block yellow on blue.
// The bottom right cell a white full block.
Screen known_cells() {
    Screen s(0x00);
    for (int fg = 0; fg < 16; fg++)
        s.put(0, fg, 0xDB, (uint8_t)fg);
    s.put(1, 0, ' ', 0x10);
    s.put(1, 1, ' ', 0x80);
    s.put(1, 2, ' ', 0xC0);
    s.put(1, 3, 0xDF, 0x1E);
    s.put(24, 79, 0xDB, 0x0F);
    return s;
}

class Png : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string capture = dir / "KEP.SCN";
};

TEST_F(Png, EachScreenIs640By400InTheTextPaletteWithBitSevenAsBlink) {
    std::vector<uint8_t> file = kepconv::join_screens({known_cells(), Screen()});
    write_bytes(capture, std::string(file.begin(), file.end()));
    Result run = run_cli({"png", capture, dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir / "KEP-001.png" + "\n" + dir / "KEP-002.png" + "\n");

    Picture p = decode(dir / "KEP-001.png");
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 400u);
    for (int fg = 0; fg < 16; fg++)
        EXPECT_EQ(p.cell(0, fg), kPalette[fg]) << "foreground " << fg;
    EXPECT_EQ(p.cell(1, 0), kPalette[1]);
    EXPECT_EQ(p.cell(1, 1), kPalette[0]) << "bit 7 on black: black, not dark grey";
    EXPECT_EQ(p.cell(1, 2), kPalette[4]);
    EXPECT_EQ(p.cell(1, 3, 2), kPalette[14]) << "upper half of an upper half block";
    EXPECT_EQ(p.cell(1, 3, 13), kPalette[1]) << "lower half of an upper half block";
    EXPECT_EQ(p.at(639, 399), kPalette[15]);
    EXPECT_EQ(p.at(631, 383), kPalette[0]);

    Picture blank = decode(dir / "KEP-002.png");
    EXPECT_EQ(blank.width, 640u);
    EXPECT_EQ(blank.height, 400u);
}

TEST_F(Png, IceTurnsBitSevenIntoBrightBackgrounds) {
    std::vector<uint8_t> file = kepconv::join_screens({known_cells()});
    write_bytes(capture, std::string(file.begin(), file.end()));
    ASSERT_EQ(run_cli({"png", "--ice", capture, dir.path().string()}).status, 0);
    Picture p = decode(dir / "KEP-001.png");
    EXPECT_EQ(p.cell(1, 1), kPalette[8]);
    EXPECT_EQ(p.cell(1, 2), kPalette[12]);
    EXPECT_EQ(p.cell(1, 0), kPalette[1]);
}

// A last record of 163 bytes: a whole first row (light red blocks), one
// more cell (a green block) and a character byte with no attribute.
TEST_F(Png, AShortLastRecordIsAWholePictureWithTheMissingCellsBlank) {
    std::string file(4000, '\0');
    for (int c = 0; c < 80; c++)
        file += "\xDB\x0C";
    file += "\xDB\x0A\xDB";
    write_bytes(capture, file);
    ASSERT_EQ(run_cli({"png", "--screen", "2", capture, dir.path().string()}).status, 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"KEP-002.png", "KEP.SCN"}));
    Picture p = decode(dir / "KEP-002.png");
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 400u);
    EXPECT_EQ(p.cell(0, 0), kPalette[12]);
    EXPECT_EQ(p.cell(0, 79), kPalette[12]);
    EXPECT_EQ(p.cell(1, 0), kPalette[10]);
    EXPECT_EQ(p.cell(1, 1), kPalette[7]) << "the lone character byte, in attribute 07h";
    EXPECT_EQ(p.cell(1, 2), kPalette[0]);
    EXPECT_EQ(p.at(639, 399), kPalette[0]);
}

}  // namespace
