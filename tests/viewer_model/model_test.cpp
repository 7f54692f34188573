// kepview against a model of its file arithmetic: random capture files and
// key sequences from fixed seeds, run on the emulated PC, with the screen
// compared after every key and the files and exit code at the end.
//
// A failure names the seed, the keys with their step numbers and the step
// where program and model part. To soak more seeds:
//   KEPVIEW_MODEL_SEEDS=1000:500 ./viewer_model_tests --gtest_filter='Soak*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/viewer_model/emu_run.h"

using namespace viewer_model_test;

namespace {

std::string figures(const Case& c, const RunReport& r) {
    char s[200];
    std::snprintf(
        s, sizeof s,
        "seed %u (%s): %zu-byte file, %d keys, %d screens checked, %d deletion(s), %d refused, %.1fM instructions",
        c.seed, to_string(c.fault), c.file.size(), r.figures.keys, r.figures.screens_checked, r.figures.deletions,
        r.figures.deletions_refused, r.figures.instructions / 1e6);
    return s;
}

RunReport run(const Case& c) {
    RunReport r = run_case(c, KEPVIEW_EXE);
    std::printf("%s\n", figures(c, r).c_str());
    return r;
}

// --- The model on its own: the worked examples of the viewer's behaviour ---

Key pgdn() { return {0, 0x51}; }
Key pgup() { return {0, 0x49}; }
Key del() { return {0, 0x53}; }
Key space() { return {' ', 0x39}; }

Bytes generated(uint32_t size) {
    Bytes b(size);
    for (uint32_t o = 0; o < size; o++)
        b[o] = cell_byte(0, o);
    return b;
}

bool shows(const ViewerModel& m, const Bytes& f, size_t from, size_t n, size_t at = 0) {
    return std::equal(f.begin() + (long)from, f.begin() + (long)(from + n), m.screen().begin() + (long)at);
}

TEST(Model, CellsNameTheirOffsets) {
    for (uint32_t seed : {0u, 7u, 39u})
        for (uint32_t o = 0; o < 28000; o += 2)
            ASSERT_EQ(cell_origin(seed, cell_byte(seed, o), cell_byte(seed, o + 1), 28000), (int64_t)o);
}

// 9000 bytes: the third read delivers 1000 bytes over the second screen;
// PgDn then does nothing; PgUp goes to position 1000.
TEST(Model, ShortLastRecordAndStepBack) {
    Bytes f = generated(9000);
    ViewerModel m(f, false, {});
    m.press(space());
    m.press(pgdn());
    m.press(pgdn());
    EXPECT_TRUE(shows(m, f, 8000, 1000));
    EXPECT_TRUE(shows(m, f, 5000, 3000, 1000));
    EXPECT_EQ(m.position(), 9000);
    Screen before = m.screen();
    m.press(pgdn());
    EXPECT_EQ(m.screen(), before);
    m.press(pgup());
    EXPECT_TRUE(shows(m, f, 1000, 4000));
    // From there PgUp goes no further back than position 0.
    m.press(pgup());
    EXPECT_TRUE(shows(m, f, 0, 4000));
    EXPECT_EQ(m.position(), 4000);
}

TEST(Model, DeletingEachOfThreeScreens) {
    Bytes f = generated(12000);
    for (int n = 0; n < 3; n++) {
        ViewerModel m(f, false, {});
        m.press(space());
        for (int i = 0; i < n; i++)
            m.press(pgdn());
        m.press(del());
        Bytes rest(f.begin(), f.begin() + n * 4000);
        rest.insert(rest.end(), f.begin() + (n + 1) * 4000, f.end());
        EXPECT_EQ(*m.file(), rest) << n;
        // The old next screen, or the old previous one after the last.
        EXPECT_TRUE(shows(m, f, n < 2 ? (n + 1) * 4000 : 4000, 4000)) << n;
    }
}

TEST(Model, StraddlingScreenKeepsItsRecords) {
    Bytes f = generated(13000);
    ViewerModel m(f, false, {});
    m.press(space());
    for (int i = 0; i < 3; i++)
        m.press(pgdn());
    m.press(pgup());  // 5000..8999: part of records 1 and 2
    EXPECT_TRUE(shows(m, f, 5000, 4000));
    Screen before = m.screen();
    m.press(del());
    EXPECT_EQ(*m.file(), f);
    EXPECT_EQ(m.screen(), before);
}

TEST(Model, OnlyScreenLeavesEmptyFileAndBlankScreen) {
    ViewerModel m(generated(4000), false, {});
    m.press(space());
    m.press(del());
    EXPECT_TRUE(m.file()->empty());
    for (size_t i = 0; i < m.screen().size(); i += 2)
        ASSERT_TRUE(m.screen()[i] == ' ' && m.screen()[i + 1] == 0x07) << i;
    m.press(del());
    m.press(pgup());
    m.press(pgdn());
    m.press({27, 1});
    EXPECT_TRUE(m.ended());
    EXPECT_EQ(m.exit_code(), 0);
}

// --- The real program against the model ---

class Seeds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Seeds, ProgramFollowsModel) {
    Case c = make_case(GetParam());
    RunReport r = run(c);
    EXPECT_TRUE(r.agreed) << r.why;
}

INSTANTIATE_TEST_SUITE_P(Random, Seeds, ::testing::Range(0u, 40u));

// With the copy or the erase failing, no screen is lost: the capture file
// stays byte for byte as it was (after the deletions that did succeed).
struct FaultSeed {
    FaultKind fault;
    uint32_t seed;
};

void PrintTo(const FaultSeed& f, std::ostream* os) { *os << to_string(f.fault) << " seed " << f.seed; }

// Whether `part` is `whole` with some bytes taken out, the rest in order.
bool ordered_part_of(const Bytes& part, const Bytes& whole) {
    size_t i = 0;
    for (size_t j = 0; i < part.size() && j < whole.size(); j++)
        if (part[i] == whole[j])
            i++;
    return i == part.size();
}

class Faulted : public ::testing::TestWithParam<FaultSeed> {};

TEST_P(Faulted, NoScreenIsLost) {
    Case c = make_case(GetParam().seed, GetParam().fault);
    RunReport r = run(c);
    ASSERT_TRUE(r.agreed) << r.why;
    const ViewerModel& m = r.model;
    switch (c.fault) {
    case FaultKind::kRefuseDelete:
    case FaultKind::kCaptureUndeletable:
    case FaultKind::kOneOpenFile:
        // No deletion can succeed, and at least one was tried.
        EXPECT_GT(m.deletions_failed(), 0) << describe(c);
        EXPECT_EQ(m.deletions(), 0);
        EXPECT_EQ(*m.file(), c.file);
        // Refusing the erase keeps the complete copy; a copy that could not
        // be created leaves an old "kep.$$$" alone; otherwise nothing is left.
        if (c.fault == FaultKind::kRefuseDelete)
            EXPECT_TRUE(m.temp_file().has_value());
        else if (c.fault == FaultKind::kOneOpenFile)
            EXPECT_EQ(m.temp_file(), c.old_temp);
        else
            EXPECT_FALSE(m.temp_file().has_value());
        break;
    case FaultKind::kDiskSpace:
        EXPECT_GT(m.deletions_failed(), 0) << describe(c);
        // The deletions that had room removed one screen each; the failed
        // ones nothing.
        EXPECT_GE(m.file()->size() + (size_t)m.deletions() * 4000u, c.file.size());
        EXPECT_TRUE(ordered_part_of(*m.file(), c.file));
        EXPECT_FALSE(m.temp_file().has_value());
        break;
    case FaultKind::kRefuseRename:
        // Erased but not renamed: the screens left are all in "kep.$$$",
        // and the viewer ends at its next read of the closed file.
        EXPECT_EQ(m.deletions(), 1) << describe(c);
        EXPECT_FALSE(m.file().has_value());
        ASSERT_TRUE(m.temp_file().has_value());
        EXPECT_GE(m.temp_file()->size() + 4000, c.file.size());
        EXPECT_TRUE(ordered_part_of(*m.temp_file(), c.file));
        EXPECT_EQ(m.exit_code(), 103);
        break;
    case FaultKind::kNone:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Random, Faulted,
    ::testing::Values(FaultSeed{FaultKind::kDiskSpace, 2}, FaultSeed{FaultKind::kDiskSpace, 4},
                      FaultSeed{FaultKind::kDiskSpace, 12}, FaultSeed{FaultKind::kRefuseDelete, 1},
                      FaultSeed{FaultKind::kRefuseDelete, 2}, FaultSeed{FaultKind::kCaptureUndeletable, 1},
                      FaultSeed{FaultKind::kCaptureUndeletable, 2}, FaultSeed{FaultKind::kOneOpenFile, 1},
                      FaultSeed{FaultKind::kRefuseRename, 1}, FaultSeed{FaultKind::kRefuseRename, 2}),
    [](const ::testing::TestParamInfo<FaultSeed>& i) {
        std::string n = to_string(i.param.fault);
        n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
        return n + "_" + std::to_string(i.param.seed);
    });

// More seeds on demand, for a soak run: KEPVIEW_MODEL_SEEDS=first:count.
TEST(Soak, ManySeeds) {
    const char* env = std::getenv("KEPVIEW_MODEL_SEEDS");
    if (!env)
        GTEST_SKIP() << "set KEPVIEW_MODEL_SEEDS=first:count";
    unsigned first = 0, count = 0;
    std::sscanf(env, "%u:%u", &first, &count);
    int failures = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (unsigned s = first; s < first + count && failures < 5; s++) {
        for (FaultKind k : {FaultKind::kNone, FaultKind::kDiskSpace, FaultKind::kRefuseDelete, FaultKind::kRefuseRename,
                            FaultKind::kCaptureUndeletable, FaultKind::kOneOpenFile}) {
            if (k != FaultKind::kNone && s % 5 != 0)
                continue;  // a faulted run for every fifth seed
            RunReport r = run_case(make_case(s, k), KEPVIEW_EXE);
            if (!r.agreed) {
                failures++;
                ADD_FAILURE() << r.why << "\n  again: KEPVIEW_MODEL_SEEDS=" << s << ":1";
            }
        }
    }
    std::printf("%u seeds in %.1f s\n", count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace
