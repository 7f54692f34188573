// The VCD tap: a dump GTKWave reads, with every line change at its time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emu/chips/eeprom24c.h"
#include "emu/devices/line_recorder.h"
#include "emu/chips/pic16f84a.h"
#include "emu/chips/programmer_model.h"
#include "emu/devices/timebase.h"
#include "emu/devices/uart.h"
#include "emu/chips/vcd_trace.h"

using namespace emu;

namespace {

constexpr Picos kUs = kPicosPerMicro, kMs = kPicosPerMilli;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The value changes after the header, as "time id=level" strings.
std::vector<std::string> changes_of(const std::string& text) {
    std::vector<std::string> out;
    bool body = false;
    std::string time;
    for (const std::string& line : lines_of(text)) {
        if (line == "$end" && !body) {  // end of $dumpvars
            body = true;
            continue;
        }
        if (!body)
            continue;
        if (line[0] == '#')
            time = line.substr(1);
        else
            out.push_back(time + " " + line.substr(1) + "=" + line[0]);
    }
    return out;
}

TEST(VcdTrace, HeaderDeclaresTheLinesAtNanosecondScale) {
    std::ostringstream out;
    ProgrammerModel model;
    VcdTrace trace(out, &model, &model);
    auto lines = lines_of(out.str());
    auto has = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    EXPECT_TRUE(has("$timescale 1ns $end"));
    EXPECT_TRUE(has("$var wire 1 ! DTR $end"));
    EXPECT_TRUE(has("$var wire 1 \" RTS $end"));
    EXPECT_TRUE(has("$var wire 1 # TxD $end"));
    EXPECT_TRUE(has("$var wire 1 $ CTS $end"));
    EXPECT_TRUE(has("$var wire 1 % VPP $end"));
    EXPECT_TRUE(has("$enddefinitions $end"));
    EXPECT_TRUE(has("1#"));  // TxD idles at mark
}

TEST(VcdTrace, WritesChangesInTimeOrderWithFilteredVpp) {
    std::ostringstream out;
    ProgrammerModel model;
    Uart uart(0x3F8);
    VcdTrace trace(out, &model, &model);
    uart.attach(&trace);
    uart.out(0x3FB, 0x43, 1 * kUs);     // break: TxD space, VPP 1 ms later
    uart.out(0x3FC, 0x01, 1500 * kUs);  // DTR: CTS follows
    uart.out(0x3FC, 0x03, 1600 * kUs);  // RTS
    uart.out(0x3FB, 0x03, 2 * kMs);     // break off: VPP drops 100 us later
    trace.finish(3 * kMs);
    std::vector<std::string> want = {"1000 #=0",     "1001000 %=1", "1500000 !=1", "1500000 $=1",
                                     "1600000 \"=1", "2000000 #=1", "2100000 %=0"};
    EXPECT_EQ(changes_of(out.str()), want);
    EXPECT_EQ(lines_of(out.str()).back(), "#3000000");
}

// The chip's side: the EEPROM's acknowledge appears tAA after SCL falls;
// the PIC shows program mode and each command it decodes.
TEST(VcdTrace, ShowsTheChipsOwnSignals) {
    {
        std::ostringstream out;
        Eeprom24c chip(Eeprom24c::k24c02);
        ProgrammerModel model(&chip);
        VcdTrace trace(out, &model, &model, &chip);
        Picos t = 10 * kUs;
        trace.dtr(true, t);
        trace.rts(true, t += 5 * kUs);
        trace.dtr(false, t += 5 * kUs);  // START
        trace.rts(false, t += 5 * kUs);
        for (int i = 7; i >= 0; --i) {
            trace.dtr((0xA0 >> i) & 1, t += 1 * kUs);
            trace.rts(true, t += 4 * kUs);
            trace.rts(false, t += 5 * kUs);
        }
        Picos fall = t;
        trace.dtr(true, t += 1 * kUs);
        trace.rts(true, t += 4 * kUs);
        trace.rts(false, t += 5 * kUs);
        trace.finish(t + 10 * kUs);
        EXPECT_NE(out.str().find("$scope module 24c02 $end\n$var wire 1 0 chip_SDA $end\n"
                                 "$var wire 1 1 write_cycle $end\n"),
                  std::string::npos);
        std::vector<std::string> changes = changes_of(out.str());
        std::string ack = std::to_string((fall + 4500 * 1000) / 1000) + " 0=0";
        std::string release = std::to_string((t + 4500 * 1000) / 1000) + " 0=1";
        EXPECT_NE(std::find(changes.begin(), changes.end(), ack), changes.end()) << ack;
        EXPECT_NE(std::find(changes.begin(), changes.end(), release), changes.end()) << release;
        // CTS (DTR high all the while) follows the chip's output at once,
        // not at the driver's next look.
        for (std::string cts :
             {std::to_string((fall + 4500 * 1000) / 1000) + " $=0", std::to_string((t + 4500 * 1000) / 1000) + " $=1"})
            EXPECT_NE(std::find(changes.begin(), changes.end(), cts), changes.end()) << cts << "\n" << out.str();
    }
    {
        std::ostringstream out;
        Pic16f84a chip;
        ProgrammerModel model(&chip);
        VcdTrace trace(out, &model, &model, &chip);
        trace.txd(false, 1 * kUs);  // VPP at 1001 us
        Picos t = 1100 * kUs;
        for (int i = 0; i < 6; ++i) {  // 000110, increment address
            trace.rts(true, t += 2 * kUs);
            trace.dtr((Pic16f84a::kIncrementAddress >> i) & 1, t += 1 * kUs);
            trace.rts(false, t += 1 * kUs);
        }
        trace.finish(t + 10 * kUs);
        std::vector<std::string> changes = changes_of(out.str());
        EXPECT_NE(std::find(changes.begin(), changes.end(), "1001000 1=1"), changes.end());
        std::string command = std::to_string(t / 1000) + " 000110 2=b";
        EXPECT_NE(std::find(changes.begin(), changes.end(), command), changes.end()) << command;
    }
}

TEST(VcdTrace, PassesEverythingOnToTheInnerDevice) {
    std::ostringstream out;
    LineRecorder inner;
    inner.cts_level = true;
    VcdTrace trace(out, &inner);
    trace.txd(false, 5);
    EXPECT_TRUE(trace.cts(6));
    EXPECT_EQ(inner.count(LineRecorder::Line::kTxd), 1u);
    EXPECT_EQ(inner.count(LineRecorder::Line::kCts), 1u);
    EXPECT_EQ(out.str().find("VPP"), std::string::npos);  // no model, no VPP
}

TEST(VcdTrace, WritesToAFile) {
    std::string path = testing::TempDir() + "vcd_trace_test.vcd";
    {
        VcdTrace trace(path);
        ASSERT_TRUE(trace.good());
        trace.dtr(true, 2 * kUs);
        trace.finish(3 * kUs);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("#2000\n1!\n"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
