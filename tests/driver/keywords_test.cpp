// The lookup rule on both tables, built for the host.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "driver/keywords.h"

uint8_t HostFarMemory[0x100000];

namespace {

const uint16_t kSeg = 0x1234, kOff = 0x0010;

uint16_t lookup(const uint8_t* table, const std::string& text) {
    memset(HostFarMemory, 0xAA, sizeof HostFarMemory);
    uint32_t at = kSeg * 16u + kOff;
    memcpy(HostFarMemory + at, text.data(), text.size());
    HostFarMemory[at + text.size()] = 0;
    return LookupKeyword(table, kSeg, kOff);
}

struct Case {
    const char* text;
    uint16_t code;
};

TEST(KeywordTables, ExactBytes) {
    const char pins[] = "\x01GND\x02VCC\x03VPP\x04"
                        "DATA\x05"
                        "CLOCK\x06SDA\x07SCL"
                        "\x5BGETPIN\x5CSETPIN\x5DHELPFILE";
    ASSERT_EQ(sizeof pins, 55u);
    EXPECT_EQ(0, memcmp(PinTable, pins, 55));
    const char commands[] = "\x01"
                            "COM1\x02"
                            "COM2\x03"
                            "COM3\x04"
                            "COM4\x05"
                            "BYPASS\x06HIGHcREMOVE";
    ASSERT_EQ(sizeof commands, 40u);
    EXPECT_EQ(0, memcmp(CommandTable, commands, 40));
    EXPECT_EQ(0, memcmp(HelpFileName, "PGX21", 6));
}

TEST(KeywordTables, PinTableLookups) {
    const Case cases[] = {
        {"GND", 0x01},
        {"VCC", 0x02},
        {"VPP", 0x03},
        {"DATA", 0x04},
        {"CLOCK", 0x05},
        {"SDA", 0x06},
        {"SCL", 0x07},
        {"GETPIN", 0x5B},
        {"SETPIN", 0x5C},
        {"HELPFILE", 0x5D},
        // Abbreviations: the first entry that begins with the text.
        {"G", 0x01},
        {"GE", 0x5B},
        {"S", 0x06},
        {"SC", 0x07},
        {"SE", 0x5C},
        {"V", 0x02},
        {"VP", 0x03},
        {"DA", 0x04},
        {"CL", 0x05},
        {"H", 0x5D},
        {"HELPFIL", 0x5D},
        // First occurrence inside a keyword: the letter before it.
        {"C", 0x56},
        {"D", 0x4E},
        {"ND", 0x47},
        {"PIN", 0x54},
        // Running on into the next entry's bytes still matches.
        {"SCL[", 0x07},
        // Nothing.
        {"", kNoKeyword},
        {"vcc", kNoKeyword},
        {"Vcc", kNoKeyword},
        {"GNDX", kNoKeyword},
        {"HELPFILES", kNoKeyword},
        // Matches only at the very start: no byte lies before it.
        {"\x01", kNoKeyword},
        {"\x01GND", kNoKeyword},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(PinTable, c.text), c.code) << '"' << c.text << '"';
}

TEST(KeywordTables, CommandTableLookups) {
    const Case cases[] = {
        {"COM1", 0x01},
        {"COM2", 0x02},
        {"COM3", 0x03},
        {"COM4", 0x04},
        {"BYPASS", 0x05},
        {"HIGH", 0x06},
        {"REMOVE", 0x63},
        {"C", 0x01},
        {"CO", 0x01},
        {"COM", 0x01},
        {"B", 0x05},
        {"H", 0x06},
        {"R", 0x63},
        {"RE", 0x63},
        {"REMOV", 0x63},
        {"1", 0x4D},
        {"E", 0x52},
        {"COM5", kNoKeyword},
        {"COM12", kNoKeyword},
        {"OM1", 0x43},
        {"", kNoKeyword},
        {"com1", kNoKeyword},
        {"\x01"
         "COM1",
         kNoKeyword},
        {"HIGHcREMOVE", 0x06},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(CommandTable, c.text), c.code) << '"' << c.text << '"';
}

TEST(KeywordTables, TextLongerThanTableIsNoneAndNotReadToItsEnd) {
    // A text far longer than any table, unterminated for all of memory:
    // the scan gives up instead of running on.
    memset(HostFarMemory, 'A', sizeof HostFarMemory);
    EXPECT_EQ(LookupKeyword(PinTable, kSeg, kOff), kNoKeyword);
    // Exactly the table's length without its first byte still matches
    // at position 1.
    std::string whole(reinterpret_cast<const char*>(PinTable) + 1);
    EXPECT_EQ(lookup(PinTable, whole), 0x01);
}

TEST(KeywordTables, TextWrapsAtSegmentEnd) {
    // Offsets wrap within the segment, as the CPU's do.
    memset(HostFarMemory, 0xAA, sizeof HostFarMemory);
    uint32_t base = kSeg * 16u;
    HostFarMemory[base + 0xFFFE] = 'V';
    HostFarMemory[base + 0xFFFF] = 'C';
    HostFarMemory[base + 0x0000] = 'C';
    HostFarMemory[base + 0x0001] = 0;
    EXPECT_EQ(LookupKeyword(PinTable, kSeg, 0xFFFE), 0x02);
}

}  // namespace
