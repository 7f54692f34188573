// kepview end to end on the emulated PC: the same scenario table as in
// DOSBox, so that both give the same results.
#include <gtest/gtest.h>

#include "tests/viewer/emu_backend.h"
#include "tests/viewer/scenarios.h"

using namespace viewer_test;

namespace {

class EmuViewer : public ::testing::TestWithParam<Scenario> {
protected:
    static dosbox_test::Backend& backend() {
        static auto b = make_emu_backend({{"KEPVIEW.EXE", KEPVIEW_EXE}, {"RTCHECK.EXE", RTCHECK_EXE}});
        return *b;
    }
};

TEST_P(EmuViewer, Run) {
    const Scenario& s = GetParam();
    std::string why = backend().unsupported(s.setup);
    if (!why.empty())
        GTEST_SKIP() << why;
    RunResult r = backend().run(s.setup);
    SCOPED_TRACE(r.log);
    s.check(r);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EmuViewer, ::testing::ValuesIn(viewer_scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(Runtime, EmuViewer, ::testing::ValuesIn(runtime_scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });

}  // namespace
