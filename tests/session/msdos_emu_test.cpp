// The table of MS-DOS cases (msdos_cases.h) on dosrun's emulated PC: each
// row's files on drive C:, dosrun running C:\T.BAT (or the prompt, the
// row's keys piped in), its output and the files afterwards. Beside it,
// the interpreter's key reads through the PC's DOS.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dosrun/dos_shell.h"
#include "emu/machine/machine.h"
#include "tests/common/child_process.h"
#include "tests/session/msdos_cases.h"

namespace fs = std::filesystem;
using namespace msdos_table;

namespace {

void put(const fs::path& dir, const File& f) {
    std::string name = f.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.back() == '/') {
        fs::create_directories(dir / name);
        return;
    }
    std::ofstream(dir / name, std::ios::binary) << f.bytes;
    if (f.dated) {
        struct timespec t[2] = {{kDated, 0}, {kDated, 0}};
        utimensat(AT_FDCWD, (dir / name).c_str(), t, 0);
    }
    if (f.read_only)
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// When a file was last changed, to the 2 seconds DOS keeps.
long changed(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? long(st.st_mtime) / 2 * 2 : -1;
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

common_test::ChildRun run_row(const fs::path& dir, const Row& row) {
    std::vector<std::string> argv = {DOSRUN_PATH, "--drive", "C=" + dir.string()};
    common_test::ChildOptions o;
    o.limit_seconds = 20;
    o.stderr_apart = true;
    if (row.batch.empty()) {
        o.input = common_test::Input::kPipeEndsAtLast;
        o.keys = {{0, row.keys}};
    } else {
        argv.push_back("T.BAT");
        std::ofstream(dir / "T.BAT", std::ios::binary) << crlf(row.batch);
    }
    return common_test::run_child(argv, dir.string(), o);
}

TEST(MsDos, EveryRowOnTheEmulatedPc) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.doc);
        fs::path dir = fs::temp_directory_path() / ("kep-msdos-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const File& f : row.files)
            put(dir, f);
        common_test::ChildRun run = run_row(dir, row);
        EXPECT_FALSE(run.timed_out) << run.err;
        EXPECT_EQ(lines_of(run.output), row.out) << run.err;
        for (auto& [name, bytes] : row.after)
            EXPECT_EQ(bytes_of(dir / name), bytes) << name;
        if (!row.names.empty())
            EXPECT_EQ(names_in(dir), row.names);
        for (const std::string& name : row.dated)
            EXPECT_EQ(changed(dir / name), kDated) << name;
        fs::permissions(dir, fs::perms::all);
        for (const File& f : row.files)
            if (f.read_only)
                fs::permissions(dir / f.name, fs::perms::owner_all);
        fs::remove_all(dir);
    }
}

// Ctrl-Break at a wait of the interpreter is one key (the 0000h it leaves
// in the keyboard buffer is not read as the start of an extended key): the
// key typed after it is the next key read.
TEST(MsDos, CtrlBreakAtTheInterpretersWaitIsOneKey) {
    emu::Machine m;
    emu::DosShell dos(m);
    int waits = 0;
    m.on_key_wait([&](emu::Machine& pc) {
        // Typed while the interpreter waits, a key at each wait.
        if (waits == 0)
            pc.keyboard().press_ctrl_break();
        else if (waits == 1)
            pc.keyboard().type("y");
        return waits++ < 2;
    });
    emu::SessionHost::Key k;
    ASSERT_TRUE(dos.read_key(&k));
    EXPECT_TRUE(k.ctrl_c);
    ASSERT_TRUE(dos.read_key(&k));
    EXPECT_FALSE(k.ctrl_c);
    EXPECT_EQ(k.ascii, 'y');
}

// C:\T.BAT in `dir` run on a pseudo-terminal at the default speed, typed
// as a person types: Ctrl-C, N, Ctrl-C, Y a second apart. The folder goes.
common_test::ChildRun ctrl_c_n_then_ctrl_c_y(const fs::path& dir) {
    common_test::ChildOptions o;
    o.input = common_test::Input::kTerminal;
    o.keys = {{1000, "\x03"}, {2000, "n"}, {3000, "\x03"}, {4000, "y"}};
    o.limit_seconds = 30;
    common_test::ChildRun run =
        common_test::run_child({DOSRUN_PATH, "--drive", "C=" + dir.string(), "T.BAT"}, dir.string(), o);
    fs::remove_all(dir);
    return run;
}

// Ctrl-C at a PAUSE in a terminal, typed as a person types, a second
// apart at the default speed: the question takes the first key after it,
// N goes on, Y ends the batch file.
TEST(MsDos, CtrlCAtAPauseInATerminalAsksAndTakesTheFirstKey) {
    fs::path dir = fs::temp_directory_path() / ("kep-msdos-pty-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "T.BAT", std::ios::binary) << crlf("@ECHO OFF\nPAUSE\nECHO goes on\nPAUSE\nECHO not reached\n");
    common_test::ChildRun run = ctrl_c_n_then_ctrl_c_y(dir);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Terminate batch job (Y/N)? N"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("goes on"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Terminate batch job (Y/N)? Y"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos) << run.output;
}

// Ctrl-C in a batch file that loops through built-in commands only, typed
// as a person types: COMMAND.COM looks for a break between batch lines and
// asks; N goes on with the loop, Y ends the batch file with the ERRORLEVEL
// of the program that ran before the loop as the session's exit code.
TEST(MsDos, CtrlCInALoopOfBuiltInCommandsAsksBetweenLines) {
    fs::path dir = fs::temp_directory_path() / ("kep-msdos-loop-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    put(dir, File{"KEYS.COM", keys_com()});
    put(dir, File{"IN.TXT", "."});
    std::ofstream(dir / "T.BAT", std::ios::binary) << crlf("@ECHO OFF\nKEYS < IN.TXT\n:a\nECHO x\nGOTO a\n");
    common_test::ChildRun run = ctrl_c_n_then_ctrl_c_y(dir);
    EXPECT_EQ(run.code, 5) << "KEYS's exit code, DOS's ERRORLEVEL";
    // The screen is drawn again and again: the first of each answer is the
    // one that was typed. The second question proves the loop went on
    // after N; the exit code, that Y ended it.
    size_t no = run.output.find("Terminate batch job (Y/N)? N");
    size_t yes = run.output.find("Terminate batch job (Y/N)? Y");
    ASSERT_NE(no, std::string::npos) << run.output.substr(0, 3000);
    EXPECT_NE(yes, std::string::npos);
    EXPECT_GT(yes, no);
}

}  // namespace
