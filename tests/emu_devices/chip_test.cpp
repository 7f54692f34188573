// The chip library's report of broken rules: each rule once, with how
// often, its first breach and its worst.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/chips/chip.h"
#include "emu/devices/timebase.h"

using namespace emu;

namespace {

constexpr Picos kUs = kPicosPerMicro, kMs = kPicosPerMilli;

ChipViolation too_short(Picos time, const char* rule, Picos measured, Picos limit) {
    return {time, rule, "SDA set before SCL rise by " + format_picos(measured) + ", at least " + format_picos(limit),
            limit - measured};
}

TEST(ChipViolations, SummaryGivesEachRuleOnceWithCountFirstAndWorst) {
    std::vector<ChipViolation> all;
    // Thousands of one timing breach, the worst in the middle, then a
    // protocol rule once, and a second timing rule twice with the first
    // breach also the worst.
    for (int i = 0; i < 4000; ++i)
        all.push_back(too_short(2 * kMs + i * 10 * kUs, "tSU:DAT", i == 1234 ? 50 * 1000 : 100 * 1000, 250 * 1000));
    all.push_back({5 * kMs, "tWR", "transfer clocked on after the chip refused its address"});
    all.push_back(too_short(6 * kMs, "tLOW", 3 * kUs, 4700 * 1000));
    all.push_back(too_short(7 * kMs, "tLOW", 4 * kUs, 4700 * 1000));
    all.push_back(too_short(8 * kMs, "tSU:DAT", 60 * 1000, 250 * 1000));  // milder than the worst
    const std::vector<std::string> want = {
        "tSU:DAT broken 4001 times",
        "  first 2.000000 ms  SDA set before SCL rise by 0.100 us, at least 0.250 us",
        "  worst 14.340000 ms  SDA set before SCL rise by 0.050 us, at least 0.250 us",
        "5.000000 ms  tWR: transfer clocked on after the chip refused its address",
        "tLOW broken 2 times",
        "  first 6.000000 ms  SDA set before SCL rise by 3.000 us, at least 4.700 us",
    };
    EXPECT_EQ(summarize_violations(all), want);
    EXPECT_TRUE(summarize_violations({}).empty());
}

}  // namespace
