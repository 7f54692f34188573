// A programming session in one emulated PC, as a user runs it: PGX21
// installed on COM1, a client that writes and reads back a 24C02 and then a
// PIC16F84A through SETPIN and GETPIN alone, PGX21 REMOVE. On every profile
// and in both timer modes the driver's pin timing must keep every rule of
// both chips, and the removal must leave memory and vectors as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "emu/chips/eeprom24c.h"
#include "emu/chips/pic16f84a.h"
#include "emu/chips/programmer_model.h"
#include "emu/machine/machine.h"

#if !defined(PGX21_EXE) || !defined(CHIPTEST_EXE)
#error "PGX21_EXE and CHIPTEST_EXE must name the executables"
#endif

namespace {

using namespace emu;

struct Setup {
    const char* profile;
    int mode;
};

std::string setup_name(const testing::TestParamInfo<Setup>& info) {
    std::string n = info.param.profile;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n + "_mode" + std::to_string(info.param.mode);
}

// The memory blocks, with runs of free blocks joined as DOS joins them at
// its next allocation.
std::string blocks(const std::vector<McbInfo>& chain) {
    std::string s;
    for (size_t i = 0; i < chain.size(); ++i) {
        McbInfo b = chain[i];
        while (b.owner == 0 && i + 1 < chain.size() && chain[i + 1].owner == 0) {
            b.size = uint16_t(b.size + 1 + chain[i + 1].size);
            b.type = chain[++i].type;
        }
        s += std::to_string(b.seg) + b.type + std::to_string(b.owner) + "/" + std::to_string(b.size) + " " + b.name +
             "\n";
    }
    return s;
}

std::string violations_of(const Chip& chip) {
    std::string s;
    for (const ChipViolation& v : chip.violations())
        s += v.text() + "\n";
    return s;
}

class Session : public testing::TestWithParam<Setup> {};

TEST_P(Session, InstallProgramBothChipsAndRemove) {
    Profile profile;
    ASSERT_TRUE(Profile::by_name(GetParam().profile, &profile));
    Machine m(profile);
    m.pit().set_mode(GetParam().mode);
    Eeprom24c eeprom(Eeprom24c::k24c02);
    Pic16f84a pic;
    ProgrammerModel programmer(&eeprom);
    m.com(1).attach(&programmer);
    m.mem().ww(bda::kComBase, 0x3F8);

    std::vector<uint32_t> vectors_before;
    for (int n = 0; n < 256; ++n)
        vectors_before.push_back(m.mem().vector(uint8_t(n)));
    std::string blocks_before = blocks(m.dos().mcb_chain());

    Limits limits;
    limits.max_instructions = 0;
    limits.max_time = 30 * kPicosPerSecond;
    RunResult r = m.run(PGX21_EXE, "COM1", limits);
    ASSERT_TRUE(r.exited()) << r.error;
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.exit_type, 3);

    r = m.run(CHIPTEST_EXE, "EEPROM", limits);
    ASSERT_TRUE(r.exited()) << to_string(r.reason) << " " << r.error;
    EXPECT_EQ(r.out, "EEPROM OK\r\n");
    EXPECT_EQ(r.exit_code, 0);

    programmer.set_target(&pic);
    r = m.run(CHIPTEST_EXE, "PIC", limits);
    ASSERT_TRUE(r.exited()) << to_string(r.reason) << " " << r.error;
    EXPECT_EQ(r.out, "PIC OK\r\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(pic.program_mode());

    r = m.run(PGX21_EXE, "REMOVE", limits);
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.out, "Driver uninstalled\r\n");
    EXPECT_EQ(r.exit_code, 0);

    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(m.mem().vector(uint8_t(n)), vectors_before[n]) << "vector " << n;
    EXPECT_EQ(blocks(m.dos().mcb_chain()), blocks_before);

    std::vector<uint8_t> want(256, 0xFF);
    want[0x10] = 0x12, want[0x11] = 0x34, want[0x12] = 0xA5, want[0x13] = 0x5A;
    EXPECT_EQ(eeprom.memory(), want);
    EXPECT_EQ(eeprom.write_cycles(), 1);
    EXPECT_EQ(pic.program()[0], 0x2805);
    EXPECT_EQ(pic.program()[1], 0x0123);
    EXPECT_EQ(pic.program()[2], 0x3FFE);
    EXPECT_EQ(pic.program()[3], 0x3FFF);
    EXPECT_EQ(pic.data_memory()[3], 0xC3);
    EXPECT_EQ(pic.config(), 0x3FFF);

    EXPECT_EQ(violations_of(eeprom), "");
    EXPECT_EQ(violations_of(pic), "");
}

// What the driver's pins cannot do on an I2C bus, whatever the machine:
// - SETPIN(VCC) probes, and the probe's first write turns DTR and RTS off
//   together. With the bus idle (SCL high) the chip sees SDA fall while SCL
//   is high, a START, and SCL fall at the same instant: no START hold time.
//   A client lowers SCL before SETPIN(VCC) (CHIPTEST EEPROM does).
// - DATA/CLOCK make each pulse with one MCR write that sets DTR and raises
//   RTS: a data bit that differs from the last one changes SDA at the very
//   moment SCL rises, with no setup time. I2C clients use SDA and SCL.
TEST_P(Session, DriverPinsThatBreakI2cRules) {
    struct Case {
        const char* args;
        const char* rule;
    };
    for (const Case& c : {Case{"VCCHIGH", "tHD:STA"}, Case{"CLOCKPINS", "tSU:DAT"}}) {
        SCOPED_TRACE(c.args);
        Profile profile;
        ASSERT_TRUE(Profile::by_name(GetParam().profile, &profile));
        Machine m(profile);
        m.pit().set_mode(GetParam().mode);
        Eeprom24c eeprom(Eeprom24c::k24c02);
        ProgrammerModel programmer(&eeprom);
        m.com(1).attach(&programmer);
        m.mem().ww(bda::kComBase, 0x3F8);
        Limits limits;
        limits.max_instructions = 0;
        limits.max_time = 30 * kPicosPerSecond;
        ASSERT_EQ(m.run(PGX21_EXE, "COM1", limits).exit_code, 0);
        RunResult r = m.run(CHIPTEST_EXE, c.args, limits);
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.out, "DONE\r\n");
        ASSERT_FALSE(eeprom.violations().empty());
        for (const ChipViolation& v : eeprom.violations())
            EXPECT_EQ(v.rule, c.rule) << v.text();
        EXPECT_NE(eeprom.violations()[0].detail.find(" 0.000 us,"), std::string::npos) << eeprom.violations()[0].text();
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, Session,
                         testing::Values(Setup{"at8", 3}, Setup{"at8", 2}, Setup{"486dx2", 3}, Setup{"486dx2", 2},
                                         Setup{"p200", 3}, Setup{"p200", 2}),
                         setup_name);

}  // namespace
