// The host tools as programs: mkcapture, kepconv and run.sh run as a user
// runs them, onto a full disk, under a file-size limit, with standard
// output on a full device, and run.sh's build progress on a terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers.h"
#include "tests/common/child_process.h"

using namespace kepconv_test;

namespace {

struct Exit {
    int status;  // exit status; 128 + the signal that ended it
    std::string err;
};

// Runs `args` with standard output to `out` and, when `file_limit` is not
// 0, at most that many bytes a file (with SIGXFSZ ignored, as Python and
// many shells' children have it, so the write fails short instead).
Exit run_program(const std::vector<std::string>& args, const std::string& out = "/dev/null", rlim_t file_limit = 0) {
    int err_pipe[2];
    if (::pipe(err_pipe) != 0)
        return {-1, "pipe failed"};
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(err_pipe[1], 2);
        ::close(err_pipe[0]);
        if (file_limit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {file_limit, file_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    std::string err;
    char buf[4096];
    for (ssize_t k; (k = ::read(err_pipe[0], buf, sizeof buf)) > 0;)
        err.append(buf, (size_t)k);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

class Programs : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(Programs, MkcaptureWritesTheWholeFileOrFailsLoudly) {
    std::string scn = dir / "KEP.SCN";
    Exit ok = run_program({MKCAPTURE, scn});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read_bytes(scn).size(), 16000u);

    Exit full = run_program({MKCAPTURE, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "mkcapture: /dev/full: No space left on device\n");

    // 8192 of the 16000 bytes fit: the old file stays as it was.
    write_bytes(dir / "OLD.SCN", "old contents");
    Exit limited = run_program({MKCAPTURE, dir / "OLD.SCN"}, "/dev/null", 8192);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "mkcapture: " + dir / "OLD.SCN" + ": File too large\n");
    EXPECT_EQ(read_bytes(dir / "OLD.SCN"), "old contents");
    Exit limited_new = run_program({MKCAPTURE, dir / "NEW.SCN"}, "/dev/null", 8192);
    EXPECT_EQ(limited_new.status, 1);

    std::string longest = dir / (std::string(251, 'n') + ".SCN");
    EXPECT_EQ(run_program({MKCAPTURE, longest}).status, 0);
    fs::remove(longest);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"KEP.SCN", "OLD.SCN"}));

    EXPECT_EQ(run_program({MKCAPTURE, "--help"}, "/dev/full").status, 1);
}

TEST_F(Programs, KepconvFailsWhenStandardOutputCannotBeWritten) {
    std::string scn = dir / "KEP.SCN";
    write_bytes(scn, std::string(4000, 'x'));
    for (auto args : {std::vector<std::string>{KEPCONV, "info", scn},
                      {KEPCONV, "--help"},
                      {KEPCONV, "text", scn},
                      {KEPCONV, "png", scn, dir.path().string()}}) {
        Exit r = run_program(args, "/dev/full");
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.err, "kepconv: standard output: write error\n") << args[1];
    }
    Exit r = run_program({KEPCONV, "info", scn}, dir / "info.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir / "info.txt"), scn + ": 1 screen, 4000 bytes\n");
}

// Under a file-size limit (`ulimit -f`, SIGXFSZ as a shell leaves it) a
// write that goes past it fails: kepconv says so and ends with 1, and the
// old file is as it was with no temporary file beside it.
TEST_F(Programs, KepconvUnderAFileSizeLimitFailsAndLeavesNothing) {
    write_bytes(dir / "IN.TXT", numbered_lines(1, 200));  // 8 screens, 32000 bytes
    write_bytes(dir / "OLD.SCN", "old contents");
    common_test::ChildOptions limited;
    limited.file_size_limit = 8192;
    limited.stderr_apart = true;
    for (const char* out : {"OLD.SCN", "NEW.SCN"}) {
        common_test::ChildRun r = common_test::run_child({KEPCONV, "make", "IN.TXT", out}, dir.path(), limited);
        EXPECT_EQ(r.signal, 0) << out;
        EXPECT_EQ(r.code, 1) << out;
        EXPECT_EQ(r.err, std::string("kepconv: ") + out + ": File too large\n");
    }
    EXPECT_EQ(read_bytes(dir / "OLD.SCN"), "old contents");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"IN.TXT", "OLD.SCN"}));
}

// `make -` reads standard input: the ANSI text of a capture comes back as
// the capture.
TEST_F(Programs, KepconvMakesACaptureFromStandardInput) {
    std::string capture;
    for (int i = 0; i < 4000; i += 2)
        capture += {(char)(i / 2), (char)(i / 7)};
    write_bytes(dir / "IN.SCN", capture);
    common_test::ChildRun text = common_test::run_child({KEPCONV, "text", "--ansi", "IN.SCN"}, dir.path());
    ASSERT_TRUE(text.ok()) << text.output;
    common_test::ChildOptions piped;
    piped.input = common_test::Input::kPipeEndsAtLast;
    piped.keys = {{0, text.output}};
    common_test::ChildRun make = common_test::run_child({KEPCONV, "make", "-", "OUT.SCN"}, dir.path(), piped);
    ASSERT_TRUE(make.ok()) << make.output;
    EXPECT_EQ(read_bytes(dir / "OUT.SCN"), capture);
}

TEST_F(Programs, RunShTakesACaptureFileNotADirectory) {
    struct Case {
        std::string arg, message;
    } cases[] = {
        {dir.path().string(), "run.sh: " + dir.path().string() + " is a directory; run.sh takes a capture file"},
        {dir / "missing.scn", "run.sh: " + dir / "missing.scn" + ": no such file"},
        {"/dev/null", "run.sh: /dev/null is not a regular file; run.sh takes a capture file"},
    };
    for (const Case& c : cases) {
        Exit r = run_program({RUN_SH, c.arg});
        EXPECT_EQ(r.status, 2) << c.arg;
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.arg;
    }
}

// A folder holding a `cmake` that writes its arguments to cmake.log in it
// and ends with `status`: run.sh's build, seen and not made.
std::string fake_cmake(const ScratchDir& dir, int status) {
    fs::create_directory(dir / "bin");
    write_bytes(dir / "bin/cmake",
                "#!/bin/sh\necho \"$@\" >> '" + dir / "cmake.log" + "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(dir / "bin/cmake", fs::perms::owner_all);
    return "PATH=" + dir / "bin" + ":" + std::getenv("PATH");
}

// run.sh configures and builds a folder of its own, without the tests, and
// leaves build/ (the full build with its tests) alone.
TEST_F(Programs, RunShBuildsInAFolderOfItsOwn) {
    common_test::ChildOptions o;
    o.env = {fake_cmake(dir, 1)};
    o.stderr_apart = true;
    common_test::ChildRun r = common_test::run_child({RUN_SH}, dir.path(), o);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("run.sh: the build failed"), std::string::npos) << r.err;
    std::string log = read_bytes(dir / "cmake.log");
    EXPECT_NE(log.find("-B build-run"), std::string::npos) << log;
    EXPECT_EQ(log.find("-B build "), std::string::npos) << log;
    // A fresh folder is configured without the tests.
    fs::remove(dir / "cmake.log");
    o.env.push_back("RUN_SH_BUILD_DIR=" + dir / "fresh");
    common_test::run_child({RUN_SH}, dir.path(), o);
    EXPECT_NE(read_bytes(dir / "cmake.log")
                  .find("-B " + dir / "fresh" + " -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEP_TESTS=OFF"),
              std::string::npos)
        << read_bytes(dir / "cmake.log");
}

// KEPVIEW ends with 0 whatever it found; run.sh says when it could not
// show the file (here one shorter than a screen) and ends with 1. The
// build is one made already (a `cmake` that does nothing).
TEST_F(Programs, RunShSaysWhenKepviewCouldNotShowTheFile) {
    write_bytes(dir / "SHORT.SCN", std::string(3999, 'x'));
    write_bytes(dir / "FULL.SCN", std::string(4000, 'x'));
    common_test::ChildOptions o;
    o.env = {fake_cmake(dir, 0), "RUN_SH_BUILD_DIR=" BUILD_DIR};
    o.stderr_apart = true;
    o.input = common_test::Input::kPipeEndsAtLast;
    o.keys = {{0, "\r"}};
    common_test::ChildRun shortened = common_test::run_child({RUN_SH, "SHORT.SCN"}, dir.path(), o);
    EXPECT_EQ(shortened.code, 1) << shortened.err;
    EXPECT_NE(shortened.err.find("run.sh: KEPVIEW could not show " + dir / "SHORT.SCN" +
                                 ": it holds 3999 bytes, less than one screen (4000 bytes)\n"),
              std::string::npos)
        << shortened.err;
    common_test::ChildRun full = common_test::run_child({RUN_SH, "FULL.SCN"}, dir.path(), o);
    EXPECT_EQ(full.err.find("could not show"), std::string::npos) << full.err;
}

// run.sh shows the build's progress lines as they come: its filter gets the
// first line, and the terminal must show it while the build goes on.
TEST(RunSh, ShowsEachProgressLineAsItComes) {
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    int terminal;
    pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(feed[0], 0);
        ::close(feed[1]);
        std::string script = std::string("source <(sed -n '/^progress()/,/^}/p' ") + RUN_SH + ") && progress";
        ::execl("/bin/bash", "bash", "-c", script.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    ::close(feed[0]);
    const char line[] = "[ 12%] Building CXX object viewer/main.cpp.o\n";
    ASSERT_EQ(::write(feed[1], line, sizeof line - 1), (ssize_t)(sizeof line - 1));
    std::string shown;
    for (int waited = 0; shown.find("[ 12%] Building") == std::string::npos && waited < 100; waited++) {
        pollfd p = {terminal, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t k = ::read(terminal, buf, sizeof buf);
            if (k > 0)
                shown.append(buf, (size_t)k);
        }
    }
    EXPECT_NE(shown.find("[ 12%] Building"), std::string::npos) << "nothing shown before the input ended";
    ::close(feed[1]);
    int status;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
}

}  // namespace
