// PGXPROG's Intel HEX reader and writer and its device images, built for
// the host from the same sources as the DOS program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgxprog/hex.h"
#include "pgxprog/image.h"

namespace {

struct Loaded {
    bool ok;
    HexError error;
    unsigned line;
    uint32_t address;
};

// Reads `text` into `image` in blocks of `block` bytes, as the program reads
// a file.
Loaded load(Image* image, const std::string& text, size_t block = 512) {
    HexReader r;
    HexBegin(&r, ImageStore, image);
    bool ok = true;
    for (size_t i = 0; i < text.size() && ok; i += block)
        ok = HexFeed(&r, text.data() + i, (uint16_t)std::min(block, text.size() - i));
    if (ok)
        ok = HexFinish(&r);
    return {ok, r.error, r.line_number, r.error_address};
}

std::string record(uint8_t type, uint16_t address, std::vector<uint8_t> data) {
    char out[2 * 255 + 13];
    uint16_t n = HexFormat(out, type, address, data.data(), (uint8_t)data.size());
    return std::string(out, n);
}

const Device* device_named(const char* name) {
    const Device* d = DeviceByName(name);
    EXPECT_NE(d, nullptr) << name;
    return d;
}

TEST(Hex, FormatsRecordsWithChecksumAndCrLf) {
    EXPECT_EQ(record(0x00, 0x0010, {1, 2, 3}), ":03001000010203E7\r\n");
    EXPECT_EQ(record(0x01, 0, {}), ":00000001FF\r\n");
    EXPECT_EQ(record(0x04, 0, {0x00, 0x01}), ":020000040001F9\r\n");
}

// Files that must be refused, with the error, the line that shows it, and
// for data outside the device the address.
struct BadCase {
    const char* what;
    const char* device;
    std::string text;
    HexError error;
    unsigned line;
    uint32_t address;
};

TEST(Hex, RefusesBadFilesNamingTheLine) {
    const std::string end = ":00000001FF\n";
    const std::string good = ":0100000011EE\n";
    const BadCase cases[] = {
        {"checksum", "24C02", good + ":0100010011EC\n" + end, kHexChecksum, 2, 0},
        {"record type 06", "24C02", good + ":0400000600000000F6\n" + end, kHexType, 2, 0},
        {"start address (03) of 2 bytes", "24C02", record(3, 0, {0x12, 0x34}) + end, kHexLength, 1, 0},
        {"start address (05) of 5 bytes", "24C02", record(5, 0, {0, 0, 0x12, 0x34, 0}) + end, kHexLength, 1, 0},
        // gpasm -a inhx16: LL words, big-endian
        {"INHX16 data", "16F84A", ":020000040000FA\n:0500000030122800123400013FFF0C\n" + end, kHexWords, 2, 0},
        // srec_cat -o -intel16: its first record
        {"INHX16 linear base", "24C16", ":010000040000FB\n" + end, kHexWords, 1, 0},
        {"twice the data and a bad checksum", "24C02", ":0100000011220C\n" + end, kHexLength, 1, 0},
        {"count larger than the data", "24C02", ":0200000011ED\n" + end, kHexLength, 1, 0},
        {"end record with data", "24C02", ":0100000111ED\n", kHexLength, 1, 0},
        {"no colon", "24C02", "0100000011EE\n" + end, kHexSyntax, 1, 0},
        {"odd digits", "24C02", ":0100000011EE0\n" + end, kHexSyntax, 1, 0},
        {"not hex", "24C02", ":01000000G1EE\n" + end, kHexSyntax, 1, 0},
        {"too short", "24C02", ":00000001\n", kHexLength, 1, 0},
        {"no end record", "24C02", good + good, kHexNoEnd, 3, 0},
        {"empty file", "24C02", "", kHexNoEnd, 1, 0},
        // clang-format off
        {"past the end of a 24C02", "24C02", ":02" "00FF" "00" "1122" "CC\n" + end, kHexOutside, 1, 0x100},
        // clang-format on
        {"past the end of a 24C01", "24C01", record(0, 0x7F, {1, 2}) + end, kHexOutside, 1, 0x80},
        {"segment base 1000h", "24C16", record(2, 0, {0x10, 0x00}) + good + end, kHexOutside, 2, 0x10000},
        {"linear base 1", "24C16", record(4, 0, {0x00, 0x01}) + good + end, kHexOutside, 2, 0x10000},
        {"PIC program word 400h", "16F84A", record(0, 0x0800, {0xFF, 0x3F}) + end, kHexOutside, 1, 0x800},
        {"PIC word 2004h", "16F84A", record(0, 0x4008, {0xFF, 0x3F}) + end, kHexOutside, 1, 0x4008},
        {"PIC data byte 40h", "16F84A", record(0, 0x4280, {0xFF, 0x00}) + end, kHexOutside, 1, 0x4280},
        {"PIC word of 15 bits", "16F84A", record(0, 0x0002, {0xFF, 0x7F}) + end, kHexValue, 1, 0x0003},
        {"PIC data word high byte", "16F84A", record(0, 0x4200, {0x12, 0x01}) + end, kHexValue, 1, 0x4201},
        {"a record after the end record", "24C02", good + end + good, kHexAfterEnd, 3, 0},
        {"text after the end record and a blank line", "24C02", end + "\n" + "anything\n", kHexAfterEnd, 3, 0},
        {"a last line without its line end after the end record", "24C02", end + ":0100000011EE", kHexAfterEnd, 2, 0},
        {"another end record", "24C02", end + end, kHexAfterEnd, 2, 0},
        {"a byte given two values", "24C02", good + "\n" + ":0100000022DD\n" + end, kHexTwice, 3, 0},
        {"a PIC byte given two values", "16F84A", record(0, 4, {0x34, 0x12}) + record(0, 5, {0x13}) + end, kHexTwice, 2,
         0x0005},
    };
    for (const BadCase& c : cases) {
        static Image image;
        ImageClear(&image, device_named(c.device));
        Loaded l = load(&image, c.text);
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_EQ(l.error, c.error) << c.what << ": " << HexErrorText(l.error);
        EXPECT_EQ(l.line, c.line) << c.what;
        if (c.error == kHexOutside || c.error == kHexValue) {
            EXPECT_EQ(l.address, c.address) << c.what;
        }
    }
}

TEST(Hex, ReadsEveryLineEndAndBlockSize) {
    // Lower-case digits, CR LF and LF, a blank line, a segment record that
    // wraps its offset inside 64 KiB, and a DOS end-of-file mark after the
    // end record.
    const std::string text = ":02000000abcd86\r\n"
                             "\r\n"
                             ":020000020000FC\n"
                             ":0100FF00EE12\n"
                             ":00000001FF\r\n\x1A";
    for (size_t block : {1, 2, 7, 512}) {
        static Image image;
        ImageClear(&image, device_named("24C02"));
        Loaded l = load(&image, text, block);
        ASSERT_TRUE(l.ok) << "block " << block << ": " << HexErrorText(l.error) << " line " << l.line;
        EXPECT_EQ(image.cell[0], 0xAB);
        EXPECT_EQ(image.cell[1], 0xCD);
        EXPECT_EQ(image.cell[0xFF], 0xEE);
        EXPECT_EQ(image.cell[2], 0xFF);
        EXPECT_TRUE(ImageGiven(&image, 0xFF));
        EXPECT_FALSE(ImageGiven(&image, 2));
    }
}

// Start address records, as srec_cat and linkers write them, are taken
// and ignored.
TEST(Hex, IgnoresStartAddressRecords) {
    const std::string text = ":03000000010203F7\r\n"
                             ":0400000500001234B1\r\n"  // srec_cat -execution-start-address 0x1234
                             ":0400000312345678E5\r\n"  // CS:IP 1234:5678
                             ":00000001FF\r\n";
    static Image image;
    ImageClear(&image, device_named("24C02"));
    Loaded l = load(&image, text);
    ASSERT_TRUE(l.ok) << HexErrorText(l.error) << " line " << l.line;
    EXPECT_EQ(image.cell[2], 0x03);
    EXPECT_FALSE(ImageGiven(&image, 3));
}

// The longest record, 255 data bytes, with either line end, in any block
// size; one character more is too long.
TEST(Hex, TakesTheLongestRecordWithEitherLineEnd) {
    std::vector<uint8_t> data(255);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i ^ 0x5A);
    const std::string crlf = record(0, 0x0001, data);
    const std::string lf = crlf.substr(0, crlf.size() - 2) + "\n";
    for (const std::string& rec : {crlf, lf})
        for (size_t block : {1, 255, 512}) {
            static Image image;
            ImageClear(&image, device_named("24C02"));
            Loaded l = load(&image, rec + ":00000001FF\r\n", block);
            ASSERT_TRUE(l.ok) << HexErrorText(l.error) << " line " << l.line << " block " << block;
            EXPECT_EQ(image.cell[1], 0x5A);
            EXPECT_EQ(image.cell[255], 254 ^ 0x5A);
            EXPECT_FALSE(ImageGiven(&image, 0));
        }
    static Image image;
    ImageClear(&image, device_named("24C02"));
    Loaded l = load(&image, crlf.substr(0, crlf.size() - 2) + " \r\n:00000001FF\n");
    EXPECT_EQ(l.error, kHexLength);
}

// After the end record only blank lines may follow, and a DOS end-of-file
// mark, after which nothing is read.
TEST(Hex, AfterTheEndRecordOnlyBlankLinesAndAnEndOfFileMark) {
    static Image image;
    for (const char* tail : {"", "\r\n\n", "\x1A", "\n\x1A", "\x1A:0100000011EE\n"}) {
        ImageClear(&image, device_named("24C02"));
        Loaded l = load(&image, std::string(":00000001FF\n") + tail);
        EXPECT_TRUE(l.ok) << HexErrorText(l.error) << " after the end record: " << tail;
    }
}

// A cell given two different values is refused at the second; a search of
// the file for that address finds the first line that gave it. The same
// value twice, and the two bytes of a PIC word in two records, are taken.
TEST(Hex, TwoValuesForOneCellAreFoundOnBothLines) {
    static Image image;
    const std::string end = ":00000001FF\n";
    const struct {
        const char* device;
        std::string text;
        bool ok;
        unsigned first, second;
        uint32_t address;
    } cases[] = {
        {"24C02", record(0, 0x10, {1, 2, 3}) + record(0, 0x20, {9}) + record(0, 0x12, {4}) + end, false, 1, 3, 0x12},
        {"16F84A", record(0, 0x400E, {0xFF}) + "\n" + record(0, 0x400E, {0xF0, 0x3F}) + end, false, 1, 3, 0x400E},
        {"24C02", record(0, 0x10, {1, 2, 3}) + record(0, 0x12, {3}) + end, true, 0, 0, 0},
        {"16F84A", record(0, 0x400E, {0xFF}) + record(0, 0x400F, {0x3F}) + end, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ImageClear(&image, device_named(c.device));
        Loaded l = load(&image, c.text);
        EXPECT_EQ(l.ok, c.ok) << c.text;
        if (c.ok)
            continue;
        EXPECT_EQ(l.error, kHexTwice) << c.text;
        EXPECT_EQ(l.line, c.second) << c.text;
        EXPECT_EQ(l.address, c.address) << c.text;
        HexSearch search = {l.address};
        HexReader r;
        HexBegin(&r, HexFindAddress, &search);
        HexFeed(&r, c.text.data(), (uint16_t)c.text.size());
        EXPECT_EQ(r.line_number, c.first) << c.text;
    }
}

TEST(Image, PicMergedLayout) {
    static Image image;
    const Device* pic = device_named("16F84A");
    ImageClear(&image, pic);
    std::string text = record(0, 0x0000, {0x34, 0x12, 0xFF}) +        // word 0, low byte of word 1
                       record(0, 0x07FE, {0x00, 0x30}) +              // word 3FFh
                       record(0, 0x4000, {0x01, 0x00, 0x02, 0x00}) +  // ID 0, 1
                       record(0, 0x400E, {0xF1, 0x3F}) +              // configuration
                       record(0, 0x4200, {0x5A, 0x00}) +              // data EEPROM 00h
                       record(0, 0x427E, {0xA5}) +                    // data EEPROM 3Fh, low byte only
                       ":00000001FF\n";
    Loaded l = load(&image, text);
    ASSERT_TRUE(l.ok) << HexErrorText(l.error) << " line " << l.line;
    EXPECT_EQ(image.cell[0], 0x1234);
    EXPECT_EQ(image.cell[1], 0x3FFF);  // only its low byte given, which is FFh
    EXPECT_TRUE(ImageGiven(&image, 1));
    EXPECT_EQ(image.cell[0x3FF], 0x3000);
    EXPECT_EQ(image.cell[kPicIdCell], 0x0001);
    EXPECT_EQ(image.cell[kPicIdCell + 1], 0x0002);
    EXPECT_FALSE(ImageGiven(&image, kPicIdCell + 2));
    EXPECT_EQ(image.cell[kPicConfigCell], 0x3FF1);
    EXPECT_EQ(image.cell[kPicDataCell], 0x5A);
    EXPECT_EQ(image.cell[kPicDataCell + 0x3F], 0xA5);
    EXPECT_FALSE(ImageGiven(&image, 2));

    // Messages name word addresses; files use byte addresses.
    const uint16_t cells[][3] = {{0, 0, 0},
                                 {0x3FF, 0x3FF, 0x7FE},
                                 {kPicIdCell + 3, 0x2003, 0x4006},
                                 {kPicConfigCell, 0x2007, 0x400E},
                                 {kPicDataCell + 0x3F, 0x213F, 0x427E}};
    for (const auto& c : cells) {
        EXPECT_EQ(ImageCellAddress(pic, c[0]), c[1]);
        EXPECT_EQ(ImageFileAddress(pic, c[0]), c[2]);
    }
}

TEST(Image, DevicesByNameInAnyCase) {
    const struct {
        const char* name;
        unsigned cells, page;
    } cases[] = {{"24c01", 128, 8},   {"24C02", 256, 8},   {"24c04", 512, 16},
                 {"24C08", 1024, 16}, {"24c16", 2048, 16}, {"24C01A", 128, 2},
                 {"24c02a", 256, 2},  {"24C04A", 512, 8},  {"16f84a", kPicCells, 0}};
    for (const auto& c : cases) {
        const Device* d = DeviceByName(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->cells, c.cells);
        EXPECT_EQ(d->page, c.page);
    }
    for (const char* name : {"", "24C", "24C022", "16F84", "24C32", "24C08A", "24C02AA"})
        EXPECT_EQ(DeviceByName(name), nullptr) << name;
}

}  // namespace
