// dosrun's chip files in Intel HEX: start-address records, which linkers
// and srec_cat write, are read and ignored; other unknown types refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "emu/devices/chip_image.h"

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

}  // namespace
