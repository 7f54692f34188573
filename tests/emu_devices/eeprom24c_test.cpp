// The 24Cxx EEPROMs driven on the programmer's lines: transactions from
// the datasheets give the expected memory and acknowledge pattern, each
// timing rule broken alone is recorded under its name, and the write cycle
// refuses access until it ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emu/chips/chip.h"
#include "emu/chips/eeprom24c.h"
#include "tests/emu_devices/chip_lines.h"

using namespace emu;
using namespace emu_devices_test;

namespace {

std::vector<std::string> rules_of(const Chip& chip) {
    std::vector<std::string> rules;
    for (const ChipViolation& v : chip.violations())
        rules.push_back(v.rule);
    return rules;
}

// One step of a transaction script.
struct Op {
    enum Type { kStart, kStop, kWrite, kRead, kWait } type;
    int value = 0;   // kWrite: the byte; kRead: 1 = master acknowledges; kWait: microseconds
    int expect = 0;  // kWrite: 1 = chip acknowledges; kRead: the byte read
};
Op start() { return {Op::kStart}; }
Op stop() { return {Op::kStop}; }
Op ack(int byte) { return {Op::kWrite, byte, 1}; }
Op nack(int byte) { return {Op::kWrite, byte, 0}; }
Op read_ack(int expect) { return {Op::kRead, 1, expect}; }
Op read_nack(int expect) { return {Op::kRead, 0, expect}; }

struct TransactionCase {
    const char* name;
    Eeprom24c::Kind kind;
    std::vector<Op> ops;
    std::vector<std::pair<int, int>> cells;  // (address, value) afterwards
    uint8_t pins = 0;
    bool wp = false;
};

constexpr Op kTwr = {Op::kWait, 10000};  // one whole write cycle

TEST(Eeprom24c, TransactionsGiveMemoryAndAcknowledges) {
    using K = Eeprom24c;
    // Memory starts as cell i = i & FFh.
    const TransactionCase cases[] = {
        {"byte write, then random read",
         K::k24c02,
         {start(), ack(0xA0), ack(0x10), ack(0x5A), stop(), kTwr, start(), ack(0xA0), ack(0x10), start(), ack(0xA1),
          read_nack(0x5A), stop()},
         {{0x10, 0x5A}, {0x11, 0x11}}},
        {"page write wraps inside the 8-byte page",
         K::k24c02,
         {start(), ack(0xA0), ack(0x45), ack(1), ack(2), ack(3), ack(4), ack(5), stop(), kTwr},
         {{0x45, 1}, {0x46, 2}, {0x47, 3}, {0x40, 4}, {0x41, 5}, {0x42, 0x42}, {0x48, 0x48}}},
        {"past a whole page only the last 8 bytes count",
         K::k24c01,
         {start(), ack(0xA0), ack(0x00), ack(1), ack(2), ack(3), ack(4), ack(5), ack(6), ack(7), ack(8), ack(9),
          ack(10), stop(), kTwr},
         {{0, 9}, {1, 10}, {2, 3}, {7, 8}, {8, 8}}},
        {"16-byte page on the 24C04, block bit P0 selects the upper half",
         K::k24c04,
         {start(), ack(0xA2), ack(0x0E), ack(0xE0), ack(0xE1), ack(0xE2), stop(), kTwr},
         {{0x10E, 0xE0}, {0x10F, 0xE1}, {0x100, 0xE2}, {0x0E, 0x0E}, {0x110, 0x10}}},
        {"24C02A: 2-byte pages, a third byte overwrites the first",
         K::k24c02a,
         {start(), ack(0xA0), ack(0x10), ack(1), ack(2), ack(3), stop(), kTwr},
         {{0x10, 3}, {0x11, 2}, {0x12, 0x12}, {0x0F, 0x0F}}},
        {"24C01A: 2-byte pages",
         K::k24c01a,
         {start(), ack(0xA0), ack(0x7F), ack(1), ack(2), stop(), kTwr},
         {{0x7E, 2}, {0x7F, 1}}},
        {"24C04A: 8-byte pages, block bit P0 as on the 24C04",
         K::k24c04a,
         {start(), ack(0xA2), ack(0x06), ack(1), ack(2), ack(3), stop(), kTwr},
         {{0x106, 1}, {0x107, 2}, {0x100, 3}, {0x108, 0x08}, {0x006, 0x06}}},
        {"a 24C04 with A2 A1 low refuses a 24C16's blocks 2 to 7",
         K::k24c04,
         {start(), nack(0xA4), stop(), start(), nack(0xAE), stop(), start(), ack(0xA2), stop()},
         {}},
        {"24C16 block bits P2..P0 give address bits 10..8",
         K::k24c16,
         {start(), ack(0xAA), ack(0x33), ack(0x77), stop(), kTwr, start(), ack(0xAA), ack(0x33), start(), ack(0xAB),
          read_nack(0x77), stop()},
         {{0x533, 0x77}, {0x033, 0x33}}},
        {"24C01 ignores the word address's top bit",
         K::k24c01,
         {start(), ack(0xA0), ack(0x85), ack(0x99), stop(), kTwr},
         {{0x05, 0x99}}},
        {"address pins must match: A2 A1 = 11 on a 24C08 answers only to 1010 1xx",
         K::k24c08,
         {start(), nack(0xA0), stop(), start(), ack(0xA8), ack(0x01), ack(0x55), stop(), kTwr},
         {{0x001, 0x55}},
         0x6},
        {"not a memory device address: no acknowledge, the bytes after it ignored",
         K::k24c02,
         {start(), nack(0x60), nack(0x10), nack(0x00), stop()},
         {{0x10, 0x10}}},
        {"current address read follows the last write, then the last read",
         K::k24c02,
         {start(), ack(0xA0), ack(0x20), ack(0xC0), ack(0xC1), stop(), kTwr, start(), ack(0xA1), read_nack(0x22),
          stop(), start(), ack(0xA1), read_nack(0x23), stop()},
         {{0x20, 0xC0}, {0x21, 0xC1}}},
        {"sequential read runs past the last cell to cell 0",
         K::k24c02,
         {start(), ack(0xA0), ack(0xFE), start(), ack(0xA1), read_ack(0xFE), read_ack(0xFF), read_ack(0x00),
          read_nack(0x01), stop()},
         {}},
        {"sequential read on a 24C08 crosses blocks",
         K::k24c08,
         {start(), ack(0xA2), ack(0xFF), start(), ack(0xA3), read_ack(0xFF), read_nack(0x00), stop()},
         {}},
        {"write protect: acknowledged, nothing written, no write cycle",
         K::k24c02,
         {start(), ack(0xA0), ack(0x30), ack(0x00), stop(), start(), ack(0xA0), stop()},
         {{0x30, 0x30}},
         0,
         true},
        {"a repeated START abandons the write",
         K::k24c02,
         {start(), ack(0xA0), ack(0x31), ack(0x00), start(), ack(0xA0), stop()},
         {{0x31, 0x31}}},
    };
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Eeprom24c chip(c.kind);
        chip.address_pins = c.pins;
        chip.write_protect = c.wp;
        for (size_t i = 0; i < chip.size(); ++i)
            chip.memory()[i] = uint8_t(i);
        ProgrammerModel model(&chip);
        I2cMaster m{model};
        int step = 0;
        for (const Op& op : c.ops) {
            SCOPED_TRACE("step " + std::to_string(step++));
            switch (op.type) {
            case Op::kStart:
                m.start();
                break;
            case Op::kStop:
                m.stop();
                break;
            case Op::kWrite:
                EXPECT_EQ(m.write(uint8_t(op.value)), op.expect != 0);
                break;
            case Op::kRead:
                EXPECT_EQ(m.read(op.value != 0), op.expect);
                break;
            case Op::kWait:
                m.t += Picos(op.value) * kUs;
                break;
            }
        }
        for (auto [addr, value] : c.cells)
            EXPECT_EQ(chip.memory()[addr], value) << "cell " << addr;
        EXPECT_TRUE(chip.violations().empty()) << chip.violations()[0].text();
    }
}

// After a write, the chip answers no address until tWR has passed, so a
// poll finds its end; a write attempted during the cycle changes nothing.
TEST(Eeprom24c, WriteCycleRefusesAccessUntilItEnds) {
    Eeprom24c chip(Eeprom24c::k24c02);
    ProgrammerModel model(&chip);
    I2cMaster m{model};
    m.start();
    ASSERT_TRUE(m.write(0xA0));
    ASSERT_TRUE(m.write(0x00));
    ASSERT_TRUE(m.write(0x11));
    m.stop();
    Picos stop = m.t - m.p.buf;
    EXPECT_TRUE(chip.write_cycle_at(stop));

    // A write during the cycle: address refused, the rest ignored.
    m.start();
    EXPECT_FALSE(m.write(0xA0));
    EXPECT_FALSE(m.write(0x00));
    EXPECT_FALSE(m.write(0x22));
    m.stop();
    EXPECT_EQ(chip.memory()[0], 0x11);
    EXPECT_EQ(rules_of(chip), std::vector<std::string>{"tWR"});
    chip.clear_violations();

    // Polling: START + address until acknowledged.
    int polls = 0;
    Picos acked_at = 0;
    for (;;) {
        m.start();
        ++polls;
        bool ack = m.write(0xA0);
        m.stop();
        if (ack) {
            acked_at = m.t;
            break;
        }
        ASSERT_LT(polls, 1000);
    }
    EXPECT_GT(polls, 50);
    EXPECT_GE(acked_at, stop + 10 * kMs);
    EXPECT_LT(acked_at, stop + 10 * kMs + 200 * kUs);
    EXPECT_TRUE(chip.violations().empty());
    EXPECT_EQ(chip.write_cycles(), 1);
}

// Each standard-mode limit, broken alone, is recorded once under its name
// while the transfer itself still works.
TEST(Eeprom24c, EachBrokenTimingRuleIsRecordedByName) {
    using Phases = I2cMaster::Phases;
    struct Case {
        const char* rule;
        void (*shorten)(Phases&);
    };
    const Case cases[] = {
        {"tLOW", [](Phases& p) { p.low = 4 * kUs; }},         {"tHIGH", [](Phases& p) { p.high = 3500 * kNs; }},
        {"tSU:STA", [](Phases& p) { p.su_sta = 4 * kUs; }},   {"tHD:STA", [](Phases& p) { p.hd_sta = 3 * kUs; }},
        {"tSU:DAT", [](Phases& p) { p.su_dat = 200 * kNs; }}, {"tSU:STO", [](Phases& p) { p.su_sto = 4 * kUs; }},
        {"tBUF", [](Phases& p) { p.buf = 4 * kUs; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Eeprom24c chip(Eeprom24c::k24c02);
        ProgrammerModel model(&chip);
        I2cMaster m{model};
        // A random read: START, address, word, repeated START, address, byte, STOP, START.
        m.start();
        m.write(0xA0);
        m.write(0x07);
        EXPECT_TRUE(chip.violations().empty());
        Phases good = m.p;
        c.shorten(m.p);
        m.start();
        m.write(0xA1);
        m.p = good;
        EXPECT_EQ(m.read(false), 0xFF);
        c.shorten(m.p);
        m.stop();
        m.start();
        m.p = good;
        m.stop();
        std::vector<std::string> rules = rules_of(chip);
        ASSERT_FALSE(rules.empty());
        EXPECT_EQ(rules[0], c.rule);
        for (const std::string& r : rules)
            EXPECT_EQ(r, c.rule);
        EXPECT_NE(chip.violations()[0].detail.find("at least"), std::string::npos);
    }
}

// The chip's data becomes valid only tAA after SCL falls: a master that
// samples sooner reads the previous level.
TEST(Eeprom24c, OutputIsValidOnlyTaaAfterTheClockFalls) {
    Eeprom24c chip(Eeprom24c::k24c02);
    chip.memory()[0] = 0x00;
    ProgrammerModel model(&chip);
    I2cMaster m{model};
    m.start();
    m.write(0xA0);
    m.write(0x00);
    m.start();
    for (int i = 7; i >= 0; --i)
        m.clock_bit((0xA1 >> i) & 1);
    // SCL has just fallen after the eighth bit: the ACK is not out yet.
    m.sda(true);
    EXPECT_TRUE(model.cts(m.t + 4499 * kNs));
    EXPECT_FALSE(model.cts(m.t + 4500 * kNs));
}

TEST(Eeprom24c, FilesAreRawImagesOfExactlyTheChipSize) {
    char path[] = "/tmp/eeprom24c_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    auto chip = make_chip("24c04");
    ASSERT_TRUE(chip);
    EXPECT_STREQ(chip->kind(), "24c04");
    auto& eeprom = static_cast<Eeprom24c&>(*chip);
    eeprom.memory()[0x1FF] = 0x42;
    std::string error;
    ASSERT_TRUE(chip->save_file(path, &error)) << error;
    Eeprom24c other(Eeprom24c::k24c04);
    ASSERT_TRUE(other.load_file(path, &error)) << error;
    EXPECT_EQ(other.memory(), eeprom.memory());

    Eeprom24c small(Eeprom24c::k24c02);
    EXPECT_FALSE(small.load_file(path, &error));
    EXPECT_NE(error.find("512 bytes"), std::string::npos) << error;
    EXPECT_EQ(small.memory(), std::vector<uint8_t>(256, 0xFF));
    std::remove(path);
    EXPECT_FALSE(small.load_file(path, &error));
    EXPECT_FALSE(make_chip("24c32"));
}

// make_chip's kinds: the size and page of each part.
TEST(Eeprom24c, KindsTakeTheirPartsPageSize) {
    const struct {
        const char* kind;
        size_t size;
        int page;
    } parts[] = {{"24c01", 128, 8},   {"24c02", 256, 8},  {"24c04", 512, 16}, {"24c08", 1024, 16},
                 {"24c16", 2048, 16}, {"24c01a", 128, 2}, {"24c02a", 256, 2}, {"24c04a", 512, 8}};
    for (const auto& p : parts) {
        auto chip = make_chip(p.kind);
        ASSERT_TRUE(chip) << p.kind;
        EXPECT_STREQ(chip->kind(), p.kind);
        auto& eeprom = static_cast<Eeprom24c&>(*chip);
        EXPECT_EQ(eeprom.size(), p.size) << p.kind;
        EXPECT_EQ(eeprom.page_size(), p.page) << p.kind;
        EXPECT_NE(std::string(ChipKinds()).find(p.kind), std::string::npos) << p.kind;
    }
    EXPECT_FALSE(make_chip("24c08a"));
}

}  // namespace
