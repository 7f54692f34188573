// The real PGX21.EXE in DOSBox: the runs that need no programmer give the
// bytes and exit codes of PortlessCases(), the same table the emulated PC
// is held to.
#include <gtest/gtest.h>
#include "cli_cases.h"
#include "dosbox_runner.h"

#ifndef PGX21_EXE
#error "PGX21_EXE must name the executable under test"
#endif

namespace pgx_test {
namespace {

TEST(Dosbox, PortlessRunsMatchTheTable)
{
    if (!DosboxAvailable())
        GTEST_SKIP() << "dosbox is not installed";
    const auto &cases = PortlessCases();
    std::vector<DosboxCommand> commands;
    for (const CliCase &c : cases)
        commands.push_back({std::string("PGX21 ") + c.args});
    auto outcomes = RunInDosbox({PGX21_EXE}, commands);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(outcomes[i].out, cases[i].out) << "PGX21 " << cases[i].args;
        EXPECT_EQ(outcomes[i].exit_code, cases[i].exit_code) << "PGX21 " << cases[i].args;
    }
}

}  // namespace
}  // namespace pgx_test
