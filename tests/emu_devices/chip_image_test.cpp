// dosrun's chip files in Intel HEX: start-address records, which linkers
// and srec_cat write, are read and ignored; other unknown types refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "emu/chips/chip_image.h"

using namespace emu;

namespace {

TEST(ChipImage, StartAddressRecordsAreIgnored) {
    const struct {
        const char* text;
        const char* error;  // "" when the file is taken
    } cases[] = {
        {":03000000010203F7\r\n:0400000500001234B1\r\n:00000001FF\r\n", ""},  // srec_cat's EIP
        {":0400000312345678E5\n:03000000010203F7\n:00000001FF\n", ""},        // CS:IP first
        {":03000000010203F7\n:020000051234B3\n:00000001FF\n", "line 2: start address record needs 4 bytes"},
        {":03000000010203F7\n:0400000300001234B3\n:0100000300FC\n:00000001FF\n",
         "line 3: start address record needs 4 bytes"},
        {":0400000600000000F6\n:00000001FF\n", "line 1: record type not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::map<uint32_t, uint8_t> bytes;
        std::string error;
        bool ok = parse_intel_hex(c.text, &bytes, &error);
        EXPECT_EQ(ok, c.error[0] == 0) << error;
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(bytes, (std::map<uint32_t, uint8_t>{{0, 1}, {1, 2}, {2, 3}}));
        }
    }
}

TEST(ChipImage, IntelHexRecordsAndTheirFaults) {
    using Bytes = std::map<uint32_t, uint8_t>;
    const struct {
        const char* text;
        const char* error;  // "" when the file is taken
        Bytes bytes;
    } cases[] = {
        // Taken: the address wraps inside its 64 KiB; segment and linear
        // bases; blank lines and trailing blanks; a byte given twice alike;
        // lower-case digits.
        {":02FFFF000102FD\n:00000001FF\n", "", {{0xFFFF, 1}, {0x0000, 2}}},
        {":020000021000EC\n:0100100007E8\n:00000001FF\n", "", {{0x10010, 7}}},
        {":020000040002F8\n:0100100007E8\n:00000001FF\n", "", {{0x20010, 7}}},
        {"\r\n:0100100007E8 \t\r\n\n:00000001FF\r\n\n", "", {{0x10, 7}}},
        {":0100000001FE\n:0100000001FE\n:00000001FF\n", "", {{0, 1}}},
        {":0100000001fe\n:00000001ff\n", "", {{0, 1}}},
        {":0100000001FE\r\n:00000001FF\r\n\x1A:0100000002FD\r\n", "", {{0, 1}}},
        // Refused, naming the line.
        {"0100000001FE\n:00000001FF\n", "line 1: not an Intel HEX record", {}},
        {":0100000001F\n:00000001FF\n", "line 1: not an Intel HEX record", {}},
        {":000001FF\n", "line 1: not an Intel HEX record", {}},
        {":01000000G1FE\n:00000001FF\n", "line 1: not a hex digit", {}},
        {":030000000102FA\n:00000001FF\n", "line 1: length does not match", {}},
        {":0100000001FF\n:00000001FF\n", "line 1: bad checksum", {}},
        {":0100000001FE\n:0100000002FD\n:00000001FF\n", "lines 1 and 2: two values for address 0000h", {}},
        {":020000021000EC\n:0100100007E8\n:0100100008E7\n:00000001FF\n",
         "lines 2 and 3: two values for address 10010h",
         {}},
        {":03000F00010203E8\n\n:0100110004EA\n:00000001FF\n", "lines 1 and 3: two values for address 0011h", {}},
        {":0100000210ED\n:00000001FF\n", "line 1: segment record needs 2 bytes", {}},
        {":03000004000200F7\n:00000001FF\n", "line 1: linear address record needs 2 bytes", {}},
        {":00000001FF\n\n:0100000001FE\n", "line 3: text after the end-of-file record", {}},
        {":00000001FF\n:00000001FF\n", "line 2: text after the end-of-file record", {}},
        {":0100000001FE\n", "no end-of-file record", {}},
        {"", "no end-of-file record", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes bytes;
        std::string error;
        bool ok = parse_intel_hex(c.text, &bytes, &error);
        EXPECT_EQ(ok, c.error[0] == 0) << error;
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

}  // namespace
