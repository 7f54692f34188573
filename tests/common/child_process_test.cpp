// The tests' one runner of programs (child_process.h), with /bin/sh as the
// program: exit codes, stdout and stderr together or apart, keys typed into
// a pipe or a terminal over time, signals, and the wall-clock limit that
// kills what the program started too.
#include "tests/common/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

using namespace common_test;

namespace {

ChildRun shell(const std::string& script, ChildOptions options = {}) {
    return run_child({"sh", "-c", script}, "/tmp", options);
}

TEST(ChildProcess, ExitCodeOutputDirectoryAndEnvironment) {
    ChildOptions options;
    options.env = {"CHILD_TEST_WORD=set"};
    ChildRun run = shell("pwd; echo $CHILD_TEST_WORD; echo to-err >&2; exit 7", options);
    EXPECT_EQ(run.code, 7);
    EXPECT_FALSE(run.ok());
    EXPECT_EQ(run.output, "/tmp\nset\nto-err\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(getenv("CHILD_TEST_WORD"), nullptr) << "the test's own environment is left alone";

    options.stderr_apart = true;
    run = shell("echo out; echo err >&2", options);
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run.output, "out\n");
    EXPECT_EQ(run.err, "err\n");

    run = run_child({"/nonexistent/program"}, "/tmp");
    EXPECT_EQ(run.code, 127);
}

// Output far larger than a pipe holds comes whole.
TEST(ChildProcess, LargeOutput) {
    ChildRun run = shell("head -c 1000000 /dev/zero");
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run.output.size(), 1000000u);
}

// Without input the program reads the end at once; a pipe held open keeps
// it waiting until the limit, which kills it and what it started.
TEST(ChildProcess, InputClosedOrHeldOpenUntilTheLimit) {
    EXPECT_TRUE(shell("cat").ok());
    ChildOptions options;
    options.input = Input::kPipe;
    options.limit_seconds = 0.5;
    ChildRun run = shell("sleep 30 & cat; wait", options);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.code, -1);
    EXPECT_LT(run.seconds, 5);
}

TEST(ChildProcess, KeysTypedOverTime) {
    ChildOptions options;
    options.input = Input::kPipeEndsAtLast;
    options.keys = {{0, "one\n"}, {300, "two\n"}};
    ChildRun run = shell("cat", options);
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run.output, "one\ntwo\n");
    EXPECT_GE(run.seconds, 0.3);

    options.input = Input::kTerminal;
    options.keys = {{100, "typed\r"}};
    run = shell("test -t 0 && test -t 1 && stty size; read line; echo \"got $line\"", options);
    EXPECT_TRUE(run.ok()) << run.output;
    EXPECT_NE(run.output.find("30 100"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("got typed"), std::string::npos) << run.output;
}

TEST(ChildProcess, SignalsWhileItRuns) {
    ChildOptions options;
    options.signals = {SIGTERM, 1, 0.2};
    ChildRun run = shell("trap 'exit 43' TERM; while :; do sleep 0.05; done", options);
    EXPECT_EQ(run.code, 43);
    EXPECT_GE(run.seconds, 0.2);
}

}  // namespace
