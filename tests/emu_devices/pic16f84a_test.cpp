// The PIC16F84A in program/verify mode on the programmer's lines: command
// sequences give the expected memory and read-back, each timing and
// protocol rule broken alone is recorded under its name, and a command
// during a programming cycle is not carried out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emu/chips/chip_image.h"
#include "emu/chips/pic16f84a.h"
#include "tests/emu_devices/chip_lines.h"

using namespace emu;
using namespace emu_devices_test;

namespace {

using P = Pic16f84a;

std::vector<std::string> rules_of(const Chip& chip) {
    std::vector<std::string> rules;
    for (const ChipViolation& v : chip.violations())
        rules.push_back(v.rule);
    return rules;
}

struct Op {
    enum Type { kCommand, kLoad, kRead, kWait, kReenter } type;
    int value = 0;  // kCommand: code; kLoad: word; kRead: expected word; kWait: microseconds
};
Op cmd(int code) { return {Op::kCommand, code}; }
Op load(int word) { return {Op::kLoad, word}; }
Op read_word(int expect) { return {Op::kRead, expect}; }
Op wait_us(int us) { return {Op::kWait, us}; }
Op inc() { return cmd(P::kIncrementAddress); }

std::vector<Op> repeat(int n, Op op) { return std::vector<Op>(size_t(n), op); }
std::vector<Op> join(std::initializer_list<std::vector<Op>> parts) {
    std::vector<Op> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct ScriptCase {
    const char* name;
    std::function<void(P&)> setup;
    std::vector<Op> ops;
    std::function<void(const P&)> check;
};

TEST(Pic16f84a, CommandSequencesGiveMemoryAndReadBack) {
    const int kProg = P::kBeginEraseProgramming, kOnly = P::kBeginProgrammingOnly;
    const ScriptCase cases[] = {
        {"program two words and read them back",
         nullptr,
         {cmd(P::kLoadProgram), load(0x1234), cmd(kProg), wait_us(8000), cmd(P::kReadProgram), read_word(0x1234), inc(),
          cmd(P::kLoadProgram), load(0x0ABC), cmd(kProg), wait_us(8000), cmd(P::kReadProgram), read_word(0x0ABC)},
         [](const P& p) {
             EXPECT_EQ(p.program()[0], 0x1234);
             EXPECT_EQ(p.program()[1], 0x0ABC);
             EXPECT_EQ(p.program()[2], 0x3FFF);
         }},
        {"programming only clears bits",
         [](P& p) { p.program()[0] = 0x3F0F; },
         {cmd(P::kLoadProgram), load(0x30FF), cmd(kOnly), wait_us(4000), cmd(P::kReadProgram), read_word(0x300F)},
         [](const P& p) { EXPECT_EQ(p.program()[0], 0x300F); }},
        {"data memory takes the low 8 bits of the word",
         nullptr,
         {inc(), inc(), cmd(P::kLoadData), load(0x3F5A), cmd(kProg), wait_us(10000), cmd(P::kReadData),
          read_word(0x5A)},
         [](const P& p) {
             EXPECT_EQ(p.data_memory()[2], 0x5A);
             EXPECT_EQ(p.data_memory()[0], 0xFF);
             EXPECT_EQ(p.program()[2], 0x3FFF);
         }},
        {"ID words at 2000h, configuration at 2007h", nullptr,
         join({{cmd(P::kLoadConfiguration), load(0x0001), cmd(kProg), wait_us(8000), inc(), cmd(P::kLoadProgram),
                load(0x0002), cmd(kProg), wait_us(8000)},
               repeat(6, inc()),
               {cmd(P::kLoadProgram), load(0x3FF1), cmd(kProg), wait_us(8000), cmd(P::kReadProgram),
                read_word(0x3FF1)}}),
         [](const P& p) {
             EXPECT_EQ(p.id(), (std::vector<uint16_t>{1, 2, 0x3FFF, 0x3FFF}));
             EXPECT_EQ(p.config(), 0x3FF1);
             EXPECT_EQ(p.program()[0], 0x3FFF);
         }},
        {"bulk erase of program memory leaves data memory",
         [](P& p) {
             p.program()[5] = 0;
             p.data_memory()[5] = 0;
         },
         {cmd(P::kLoadProgram), load(0x3FFF), cmd(P::kBulkEraseProgram), cmd(kProg), wait_us(10000)},
         [](const P& p) {
             EXPECT_EQ(p.program()[5], 0x3FFF);
             EXPECT_EQ(p.data_memory()[5], 0);
         }},
        {"bulk erase of data memory leaves program memory",
         [](P& p) {
             p.program()[5] = 0;
             p.data_memory()[5] = 0;
         },
         {cmd(P::kLoadData), load(0x3FFF), cmd(P::kBulkEraseData), cmd(kProg), wait_us(10000)},
         [](const P& p) {
             EXPECT_EQ(p.program()[5], 0);
             EXPECT_EQ(p.data_memory()[5], 0xFF);
         }},
        {"code protection reads 0; setup 1, 2 and a begin at 2007h erase everything",
         [](P& p) {
             p.program()[0] = 0x1111;
             p.data_memory()[0] = 0x22;
             p.id()[0] = 0x0003;
             p.config() = 0x000F;
         },
         join({{cmd(P::kReadProgram), read_word(0), cmd(P::kReadData), read_word(0), cmd(P::kLoadConfiguration),
                load(0x3FFF)},
               repeat(7, inc()),
               {cmd(P::kBulkEraseSetup1), cmd(P::kBulkEraseSetup2), cmd(kProg), wait_us(10000),
                cmd(P::kBulkEraseSetup1), cmd(P::kBulkEraseSetup2), cmd(P::kReadProgram), read_word(0x3FFF)}}),
         [](const P& p) {
             EXPECT_EQ(p.program()[0], 0x3FFF);
             EXPECT_EQ(p.data_memory()[0], 0xFF);
             EXPECT_EQ(p.id()[0], 0x3FFF);
             EXPECT_EQ(p.config(), 0x3FFF);
         }},
        {"the device ID at 2006h: 0560h and the revision, read only", nullptr,
         join({{cmd(P::kLoadConfiguration), load(0x3FFF)},
               repeat(6, inc()),
               {cmd(P::kReadProgram), read_word(0x0561), cmd(P::kLoadProgram), load(0x0000), cmd(kProg), wait_us(8000),
                cmd(P::kReadProgram), read_word(0x0561)}}),
         nullptr},
        {"a PIC16F84 without A reads 0000h there", [](P& p) { p.device_id = 0; },
         join({{cmd(P::kLoadConfiguration), load(0x3FFF)}, repeat(6, inc()), {cmd(P::kReadProgram), read_word(0)}}),
         nullptr},
        {"chip erase of an unprotected chip keeps data memory; a data Load then erases it",
         [](P& p) {
             p.program()[0] = 0x1111;
             p.data_memory()[0] = 0x22;
             p.id()[0] = 0x0003;
             p.config() = 0x3FF1;
         },
         join({{cmd(P::kLoadConfiguration), load(0x3FFF)},
               repeat(7, inc()),
               {cmd(P::kBulkEraseSetup1),
                cmd(P::kBulkEraseSetup2),
                cmd(kProg),
                wait_us(10000),
                cmd(P::kBulkEraseSetup1),
                cmd(P::kBulkEraseSetup2),
                {Op::kReenter},
                cmd(P::kReadData),
                read_word(0x22),
                cmd(P::kReadProgram),
                read_word(0x3FFF),
                cmd(P::kLoadData),
                load(0x3FFF),
                cmd(P::kBulkEraseSetup1),
                cmd(P::kBulkEraseSetup2),
                cmd(kProg),
                wait_us(10000),
                cmd(P::kBulkEraseSetup1),
                cmd(P::kBulkEraseSetup2),
                cmd(P::kReadData),
                read_word(0xFF)}}),
         [](const P& p) {
             EXPECT_EQ(p.program()[0], 0x3FFF);
             EXPECT_EQ(p.id()[0], 0x3FFF);
             EXPECT_EQ(p.config(), 0x3FFF);
         }},
        {"program addresses past 03FFh fold onto the 1K words", nullptr,
         join({repeat(0x401, inc()), {cmd(P::kLoadProgram), load(0x0042), cmd(kProg), wait_us(8000)}}),
         [](const P& p) { EXPECT_EQ(p.program()[1], 0x0042); }},
        {"leaving program mode puts PC back to 0 and leaves configuration space",
         nullptr,
         {cmd(P::kLoadConfiguration),
          load(0x3FFF),
          inc(),
          {Op::kReenter},
          cmd(P::kLoadProgram),
          load(0x0007),
          cmd(kProg),
          wait_us(8000)},
         [](const P& p) {
             EXPECT_EQ(p.program()[0], 0x0007);
             EXPECT_EQ(p.id()[1], 0x3FFF);
         }},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        P chip;
        if (c.setup)
            c.setup(chip);
        ProgrammerModel model(&chip);
        PicProgrammer prog{model};
        prog.enter();
        ASSERT_TRUE(chip.program_mode());
        int step = 0;
        for (const Op& op : c.ops) {
            SCOPED_TRACE("step " + std::to_string(step++));
            switch (op.type) {
            case Op::kCommand:
                prog.command(uint8_t(op.value));
                break;
            case Op::kLoad:
                prog.load(uint16_t(op.value));
                break;
            case Op::kRead:
                EXPECT_EQ(prog.read(), op.value);
                break;
            case Op::kWait:
                prog.t += Picos(op.value) * kUs;
                break;
            case Op::kReenter:
                prog.leave();
                EXPECT_FALSE(chip.program_mode());
                prog.enter();
                break;
            }
        }
        if (c.check)
            c.check(chip);
        EXPECT_TRUE(chip.violations().empty()) << chip.violations()[0].text();
    }
}

// Each rule broken alone is recorded under its name, and only that rule.
TEST(Pic16f84a, EachBrokenRuleIsRecordedByName) {
    struct Case {
        const char* rule;
        std::function<void(PicProgrammer&)> run;
        bool mode_after;
    };
    const Case cases[] = {
        {"entry",
         [](PicProgrammer& p) {
             p.lines.rts(true, p.t);
             p.raise_vpp();
         },
         false},
        {"tset0",
         [](PicProgrammer& p) {
             p.lines.dtr(true, p.t);
             p.lines.txd(false, p.t);
             p.lines.dtr(false, p.t + 1 * kMs - 50 * kNs);  // VPP rises 1 ms after break
             p.t += 2 * kMs;
             p.lines.vpp_at(p.t);
         },
         false},
        {"thld0",
         [](PicProgrammer& p) {
             p.enter(2 * kUs);
             p.command(P::kIncrementAddress);
         },
         true},
        {"tset1",
         [](PicProgrammer& p) {
             p.enter();
             p.p.setup = 50 * kNs;
             p.command(P::kReadProgram ^ 0x3F);  // every bit differs from the last
         },
         true},
        {"thld1",
         [](PicProgrammer& p) {
             p.enter();
             p.clock_bit(true);
             p.lines.dtr(false, p.t - p.p.half + 50 * kNs);
         },
         true},
        {"tdly1",
         [](PicProgrammer& p) {
             p.enter();
             p.p.gap = 500 * kNs;
             p.command(P::kLoadProgram);
             p.p.gap = 2 * kUs;
             p.load(0x3FFF);
         },
         true},
        {"tdly2",
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadProgram);
             p.p.gap = 500 * kNs;
             p.load(0x3FFF);
             p.p.gap = 2 * kUs;
             p.command(P::kIncrementAddress);
         },
         true},
        {"tprog",
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadProgram);
             p.load(0x0000);
             p.command(P::kBeginEraseProgramming);
             p.t += 7 * kMs;
             p.command(P::kIncrementAddress);  // refused: PC stays 0
             p.t += 1 * kMs;
             p.command(P::kReadProgram);
             EXPECT_EQ(p.read(), 0);
         },
         true},
        {"tera",
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadProgram);
             p.load(0x3FFF);
             p.command(P::kBulkEraseProgram);
             p.command(P::kBeginEraseProgramming);
             p.t += 5 * kMs;
             p.leave();
         },
         false},
        {"tprog",  // a data byte takes 10 ms
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadData);
             p.load(0x0012);
             p.command(P::kBeginEraseProgramming);
             p.t += 9 * kMs;
             p.command(P::kIncrementAddress);
         },
         true},
        {"tprog",  // 011000 on data memory writes the byte, in a data byte's 10 ms too
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadData);
             p.load(0x0012);
             p.command(P::kBeginProgrammingOnly);
             p.t += 10 * kMs;
             p.command(P::kReadData);
             EXPECT_EQ(p.read(), 0x12);
             p.command(P::kLoadData);
             p.load(0x0034);
             p.command(P::kBeginProgrammingOnly);
             p.t += 9 * kMs;
             p.command(P::kIncrementAddress);
         },
         true},
        {"undocumented",  // bulk erase then 011000: carried out, but recorded
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadProgram);
             p.load(0x0000);
             p.command(P::kBeginEraseProgramming);
             p.t += 8 * kMs;
             p.command(P::kLoadProgram);
             p.load(0x3FFF);
             p.command(P::kBulkEraseProgram);
             p.command(P::kBeginProgrammingOnly);
             p.t += 10 * kMs;
             p.command(P::kReadProgram);
             EXPECT_EQ(p.read(), 0x3FFF);
         },
         true},
        {"load",
         [](PicProgrammer& p) {
             p.enter();
             p.command(P::kLoadProgram);
             p.load(0x0000);
             p.command(P::kBeginProgrammingOnly);
             p.t += 4 * kMs;
             p.command(P::kBeginProgrammingOnly);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        P chip;
        ProgrammerModel model(&chip);
        PicProgrammer prog{model};
        c.run(prog);
        std::vector<std::string> rules = rules_of(chip);
        ASSERT_FALSE(rules.empty());
        for (const std::string& r : rules)
            EXPECT_EQ(r, c.rule);
        EXPECT_EQ(chip.program_mode(), c.mode_after);
    }
}

// An empty socket: with `present` off the model never enters program mode
// and never pulls DATA low, so every read gives ones.
TEST(Pic16f84a, AnEmptySocketReadsOnes) {
    P chip;
    chip.present = false;
    chip.program()[0] = 0;
    ProgrammerModel model(&chip);
    PicProgrammer prog{model};
    prog.enter();
    EXPECT_FALSE(chip.program_mode());
    prog.command(P::kReadProgram);
    EXPECT_EQ(prog.read(), 0x3FFF);
    EXPECT_TRUE(chip.violations().empty());
}

// A Load refused during a cycle takes its data frame with it: the latch
// keeps the word of the last Load carried out, and the next frame is a
// command again.
TEST(Pic16f84a, ALoadRefusedDuringACycleLeavesTheLatch) {
    P chip;
    ProgrammerModel model(&chip);
    PicProgrammer prog{model};
    prog.enter();
    prog.command(P::kLoadProgram);
    prog.load(0x0123);
    prog.command(P::kBeginEraseProgramming);
    prog.t += 1 * kMs;
    prog.command(P::kLoadProgram);
    prog.load(0x3ABC);
    EXPECT_EQ(chip.latch(), 0x0123);
    prog.t += 8 * kMs;
    prog.command(P::kReadProgram);
    EXPECT_EQ(prog.read(), 0x0123);
    EXPECT_EQ(rules_of(chip), std::vector<std::string>{"tprog"});
}

// Read frames: the chip drives DATA from the second rising edge, each bit
// valid tdly3 later, and lets go at the sixteenth.
TEST(Pic16f84a, ReadFrameDrivesDataFromTheSecondRisingEdge) {
    P chip;
    chip.program()[0] = 0x2AAA;  // 10 1010 1010 1010: bit 0 is 0
    ProgrammerModel model(&chip);
    PicProgrammer prog{model};
    prog.enter();
    prog.command(P::kReadProgram);
    model.dtr(true, prog.t);
    model.rts(true, prog.t += 1 * kUs);
    EXPECT_TRUE(model.cts(prog.t + 1 * kUs));  // start bit: released
    model.rts(false, prog.t += 2 * kUs);
    model.rts(true, prog.t += 2 * kUs);
    EXPECT_TRUE(model.cts(prog.t + 199 * kNs));  // bit 0 not valid yet
    EXPECT_FALSE(model.cts(prog.t + 200 * kNs));
    for (int i = 3; i <= 16; ++i) {
        model.rts(false, prog.t += 2 * kUs);
        model.rts(true, prog.t += 2 * kUs);
    }
    EXPECT_TRUE(model.cts(prog.t + 1 * kUs));  // released at the 16th
    model.rts(false, prog.t += 2 * kUs);
    EXPECT_TRUE(chip.violations().empty());
}

TEST(Pic16f84a, HexFilesUseTheMergedLayout) {
    P chip;
    chip.program()[0] = 0x2805;
    chip.program()[0x3FF] = 0x0123;
    chip.id()[3] = 0x000A;
    chip.config() = 0x3FF1;
    chip.data_memory()[0x3F] = 0x99;
    std::map<uint32_t, uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(parse_intel_hex(chip.to_hex(), &bytes, &error)) << error;
    EXPECT_EQ(bytes.size(), 2u * (1024 + 4 + 1 + 64));
    EXPECT_EQ(bytes[0x0000], 0x05);
    EXPECT_EQ(bytes[0x0001], 0x28);
    EXPECT_EQ(bytes[0x07FE], 0x23);
    EXPECT_EQ(bytes[0x07FF], 0x01);
    EXPECT_EQ(bytes[0x4006], 0x0A);
    EXPECT_EQ(bytes[0x400E], 0xF1);
    EXPECT_EQ(bytes[0x400F], 0x3F);
    EXPECT_EQ(bytes[0x427E], 0x99);
    EXPECT_EQ(bytes[0x427F], 0x00);

    P back;
    ASSERT_TRUE(back.from_hex(chip.to_hex(), &error)) << error;
    EXPECT_EQ(back.program(), chip.program());
    EXPECT_EQ(back.id(), chip.id());
    EXPECT_EQ(back.config(), chip.config());
    EXPECT_EQ(back.data_memory(), chip.data_memory());

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {":0200000005280", "not an Intel HEX record"},
        {":020000000528D0\n:00000001FF\n", "bad checksum"},
        {":020000000528D1\n", "no end-of-file record"},
        {":02000000FF40BF\n:00000001FF\n", "wider than 14 bits"},
        {":021000000000EE\n:00000001FF\n", "not in a PIC16F84A"},
        {":00000001FF\n:020000000528D1\n", "after the end-of-file"},
        {":01400F004070\n:00000001FF\n", "word at byte address 400Eh is wider than 14 bits"},
        {":02420000990122\n:00000001FF\n", "data memory word at 16896 has a high byte"},
        {":01428000003D\n:00000001FF\n", "byte address 4280h is not in a PIC16F84A"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        P p;
        p.program()[0] = 0x1111;
        EXPECT_FALSE(p.from_hex(b.text, &error));
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
        EXPECT_EQ(p.program()[0], 0x1111);
    }
    // A partial file leaves the rest erased.
    P part;
    ASSERT_TRUE(part.from_hex(":020000000528D1\n:00000001FF\n", &error)) << error;
    EXPECT_EQ(part.program()[0], 0x2805);
    EXPECT_EQ(part.program()[1], 0x3FFF);
    EXPECT_EQ(part.config(), 0x3FFF);
    // The high byte of a data-memory word may be given as 00h; IDs are words.
    ASSERT_TRUE(part.from_hex(":0142010000BC\n:024006000A00AE\n:00000001FF\n", &error)) << error;
    EXPECT_EQ(part.id()[3], 0x000A);
    EXPECT_EQ(part.data_memory()[0], 0xFF);
}

}  // namespace
