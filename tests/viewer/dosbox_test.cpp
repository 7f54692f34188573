// kepview end to end in headless DOSBox: every scenario of the table.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/dosbox/dosbox_backend.h"
#include "tests/viewer/scenarios.h"

using namespace viewer_test;

namespace {

class DosboxViewer : public ::testing::TestWithParam<Scenario> {
protected:
    static dosbox_test::Backend& backend() {
        static auto b =
            dosbox_test::make_dosbox_backend({{"KEPVIEW.EXE", KEPVIEW_EXE}, {"RTCHECK.EXE", RTCHECK_EXE}}, KEYFEED_EXE);
        return *b;
    }
};

TEST_P(DosboxViewer, Run) {
    const Scenario& s = GetParam();
    if (s.needs_host_permissions && geteuid() != 0)
        GTEST_SKIP() << "needs root to run DOSBox as another user";
    RunResult r = backend().run(s.setup);
    SCOPED_TRACE(r.log);
    s.check(r);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DosboxViewer, ::testing::ValuesIn(viewer_scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(Runtime, DosboxViewer, ::testing::ValuesIn(runtime_scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });

}  // namespace
