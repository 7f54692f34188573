// The VCD tap: a dump GTKWave reads, with every line change at its time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emu/devices/line_recorder.h"
#include "emu/devices/programmer_model.h"
#include "emu/devices/timebase.h"
#include "emu/devices/uart.h"
#include "emu/devices/vcd_trace.h"

namespace emu {
namespace {

constexpr Picos kUs = kPicosPerMicro, kMs = kPicosPerMilli;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The value changes after the header, as "time id=level" strings.
std::vector<std::string> Changes(const std::string& text) {
    std::vector<std::string> out;
    bool body = false;
    std::string time;
    for (const std::string& line : Lines(text)) {
        if (line == "$end" && !body) {  // end of $dumpvars
            body = true;
            continue;
        }
        if (!body) continue;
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
    auto lines = Lines(out.str());
    auto has = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) != lines.end();
    };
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
    uart.out(0x3FB, 0x43, 1 * kUs);         // break: TxD space, VPP 1 ms later
    uart.out(0x3FC, 0x01, 1500 * kUs);      // DTR: CTS follows
    uart.out(0x3FC, 0x03, 1600 * kUs);      // RTS
    uart.out(0x3FB, 0x03, 2 * kMs);         // break off: VPP drops 100 us later
    trace.finish(3 * kMs);
    std::vector<std::string> want = {
        "1000 #=0",    "1001000 %=1", "1500000 !=1", "1500000 $=1",
        "1600000 \"=1", "2000000 #=1", "2100000 %=0"};
    EXPECT_EQ(Changes(out.str()), want);
    EXPECT_EQ(Lines(out.str()).back(), "#3000000");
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
}  // namespace emu
