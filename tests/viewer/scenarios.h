// The end-to-end scenarios of kepview: fixtures, arguments and keys, with
// what must come of them. Backend-neutral: every backend runs this table.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>
#include "tests/dosbox/dos_run.h"

namespace viewer_test {

using dosbox_test::Bytes;
using dosbox_test::RunResult;
using dosbox_test::RunSetup;
using dosbox_test::Shot;

struct Scenario {
    std::string name;
    RunSetup setup;
    std::function<void(const RunResult&)> check;
    bool needs_host_permissions = false;  // read-only / undeletable fixtures
};

std::vector<Scenario> viewer_scenarios();
// The runtime's own checks (RTCHECK.EXE), run the same way.
std::vector<Scenario> runtime_scenarios();

// gtest prints a scenario by its name.
inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Test screen k: every cell shows a letter of k in a colour of k, and row 0
// names the screen, so that any two screens and any mix of them differ.
Bytes test_screen(int k);
// Screens first..first+n-1 back to back.
Bytes test_screens(int n, int first = 0);

}  // namespace viewer_test
