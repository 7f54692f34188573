// The real PGX21.EXE in DOSBox: the runs that need no programmer give the
// bytes and exit codes of portless_cases(), the same table the emulated PC
// is held to.
#include <gtest/gtest.h>
#include "cli_cases.h"
#include "tests/dosbox/dosbox_session.h"
#include "tests/dosbox/launch.h"

#ifndef PGX21_EXE
#error "PGX21_EXE must name the executable under test"
#endif

using namespace driver_test;

namespace {

// The commands one after another in one DOSBox session, `program` on H:.
// COM1 and COM2 are DOSBox's dummy ports (nothing answers on them); COM3
// and COM4 are switched off, so the BIOS has no address for them.
std::vector<dosbox_test::StepOutcome> run_in_dosbox(const char* program, const char* path,
                                                    const std::vector<std::string>& args) {
    dosbox_test::Session session;
    session.programs[program] = path;
    for (const std::string& a : args)
        session.steps.push_back({std::string(program) + " " + a});
    session.timeout_seconds = 120;
    return dosbox_test::run_session(session).steps;
}

TEST(Dosbox, PortlessRunsMatchTheTable) {
    if (!dosbox_test::dosbox_available())
        GTEST_SKIP() << "dosbox is not installed";
    const auto& cases = portless_cases();
    std::vector<std::string> args;
    for (const CliCase& c : cases)
        args.push_back(c.args);
    auto outcomes = run_in_dosbox("PGX21", PGX21_EXE, args);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(outcomes[i].out, cases[i].out) << "PGX21 " << cases[i].args;
        EXPECT_EQ(outcomes[i].exit_code, cases[i].exit_code) << "PGX21 " << cases[i].args;
    }
}

// Installation and removal on DOSBox's own DOS, with a probe that always
// finds the programmer: the resident copy stays, refuses a second copy,
// and a removal ends it through TerminateStub with exit code 0. The
// removal's line is written while the resident copy is DOS's current
// process, so it lands in the output that copy inherited at installation:
// the installing run's file.
TEST(Dosbox, InstallAndRemoveOnItsDos) {
    if (!dosbox_test::dosbox_available())
        GTEST_SKIP() << "dosbox is not installed";
    const CliCase steps[] = {
        {"COM1", "QUORIX Driver Installed on COM1\r\nDriver uninstalled\r\n", 0},
        {"COM2", "QUORIX Driver already resident!\r\n", 1},
        {"REMOVE", "", 0},
        {"REMOVE", "Error uninstalling Driver\r\n", 1},
        {"com2 high", "QUORIX Driver Installed on COM2\r\nDriver uninstalled\r\n", 0},
        {"COM1 R", "", 0},
        {"", "Syntax:\r\n  PGX21 COMn   - Install on COMn\r\n  PGX21 REMOVE - Remove PGX21\r\n", 0},
    };
    std::vector<std::string> args;
    for (const CliCase& c : steps)
        args.push_back(c.args);
    auto outcomes = run_in_dosbox("PGX21T", PGX21_FOUND_EXE, args);
    for (size_t i = 0; i < outcomes.size(); i++) {
        EXPECT_EQ(outcomes[i].out, steps[i].out) << i << ": PGX21T " << steps[i].args;
        EXPECT_EQ(outcomes[i].exit_code, steps[i].exit_code) << i << ": PGX21T " << steps[i].args;
    }
}

}  // namespace
