// The user's files through dosrun's DOS, command by command in batch files
// (DEL, COPY, REN, MD, CD, TYPE, DIR): each name touches exactly its own
// host file, paths and directories stay within DOS's limits; and a program
// the emulator cannot run stops as on an invalid opcode with the chip file
// and trace saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/common/child_process.h"

namespace fs = std::filesystem;

namespace {

class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dosrun-names-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // dosrun on `args` in the test's directory (drive C:), no input.
    common_test::ChildRun dosrun(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {DOSRUN_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        common_test::ChildOptions o;
        o.limit_seconds = 30;
        o.stderr_apart = true;
        return common_test::run_child(argv, dir_, o);
    }
    // The files under the directory and their texts ("name/" a directory).
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir_)) {
            std::string name = e.path().string().substr(dir_.size() + 1);
            if (e.is_directory()) {
                out[name + "/"] = "";
                continue;
            }
            std::ifstream f(e.path(), std::ios::binary);
            out[name] = std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        return out;
    }

    std::string dir_;
};

}  // namespace

// Each line of the batch file, and the files it must leave.
TEST_F(DosNames, EachCommandTouchesOnlyTheFileItNames) {
    for (const char* n : {"a.txt", "A.TXT", "report.txt", "report.txt.old", "verylong.txt", "verylongname.txt",
                          "Long name one.txt", "Long name two.txt", "X.TXT"})
        put(n, n);
    put("NAMES.BAT",
        "@ECHO OFF\r\n"
        "DEL A.TXT\r\n"                    // only A.TXT, not a.txt
        "DEL report.txt.old\r\n"           // a second dot: not report.txt
        "DEL verylongname.txt\r\n"         // cut, it would be verylong.txt
        "COPY X.TXT verylongname.txt\r\n"  // nor replace it
        "COPY X.TXT report.txt.old\r\n"    //
        "COPY X.TXT .HIDDEN\r\n"           // a leading dot: no DOS name
        "MD .X\r\n"                        //
        "REN LONGNA~1.TXT B.TXT\r\n"       // the other long name keeps LONGNA~2.TXT
        "TYPE LONGNA~2.TXT\r\n"            //
        "ECHO.\r\n"                        //
        "TYPE LONGNA~1.TXT\r\n"            // the freed alias names nothing
        "COPY X.TXT LONGNA~2.TXT\r\n"      // replaces "Long name two.txt", name kept
        "DIR /B\r\n");
    common_test::ChildRun r = dosrun({"NAMES.BAT"});
    EXPECT_EQ(r.code, 0) << r.err << r.output;
    EXPECT_EQ(files(), (std::map<std::string, std::string>{
                           {"NAMES.BAT", files()["NAMES.BAT"]},
                           {"a.txt", "a.txt"},
                           {"report.txt", "report.txt"},
                           {"report.txt.old", "report.txt.old"},
                           {"verylong.txt", "verylong.txt"},
                           {"verylongname.txt", "verylongname.txt"},
                           {"B.TXT", "Long name one.txt"},
                           {"Long name two.txt", "X.TXT"},
                           {"X.TXT", "X.TXT"},
                       }))
        << r.output;
    EXPECT_NE(r.output.find("Long name two.txt\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("A.TXT\nA.TXT"), std::string::npos) << "one DOS name each\n" << r.output;
}

// A batch file goes on after a CD in it: DOS keeps its path in full, and
// it is read from there, not from the new current directory.
TEST_F(DosNames, ABatchFileGoesOnAfterACdInIt) {
    put("GO.BAT", "@ECHO OFF\r\nMD SUB\r\nCD SUB\r\nECHO inside\r\nCD ..\r\nECHO back\r\n");
    common_test::ChildRun r = dosrun({"GO.BAT"});
    EXPECT_EQ(r.code, 0) << r.err << r.output;
    EXPECT_NE(r.output.find("inside\nback\n"), std::string::npos) << r.output;
}

// A path longer than DOS takes is refused, never cut to another file's;
// MD and CD stop at DOS's depth, and CD shows the whole current directory.
TEST_F(DosNames, PathsAndDirectoriesWithinDosLimits) {
    put("X", "X");
    put("XYZW", "XYZW");
    std::string dots;
    for (int i = 0; i < 63; i++)
        dots += ".\\";
    std::string deep;
    for (int i = 0; i < 20; i++)
        deep += "MD DIR" + std::to_string(i % 10) + "\r\nCD DIR" + std::to_string(i % 10) + "\r\n";
    put("PATHS.BAT", "@ECHO OFF\r\n"
                     "DEL " +
                         dots + "XYZW\r\n" +         // 130 characters; cut at 127 it is X
                         "DEL " + dots + "XY\r\n" +  // 128
                         deep + "CD\r\n");
    common_test::ChildRun r = dosrun({"PATHS.BAT"});
    EXPECT_EQ(r.code, 0) << r.err << r.output;
    std::map<std::string, std::string> f = files();
    EXPECT_EQ(f["X"], "X");
    EXPECT_EQ(f["XYZW"], "XYZW");
    // Twelve levels of "DIRn" take 59 characters; a 13th would take 64.
    std::string cwd = "C:\\DIR0\\DIR1\\DIR2\\DIR3\\DIR4\\DIR5\\DIR6\\DIR7\\DIR8\\DIR9\\DIR0\\DIR1";
    EXPECT_NE(r.output.find("\n" + cwd + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Unable to create directory"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ + "/DIR0/DIR1/DIR2/DIR3/DIR4/DIR5/DIR6/DIR7/DIR8/DIR9/DIR0/DIR1/DIR2"));
}

// A program the emulator cannot run (Unicorn would abort on it) stops as on
// an invalid opcode: exit 126, the instruction and its address named, and
// the chip file and the trace saved, run alone or from a batch file.
TEST_F(DosNames, AnInstructionTheEmulatorCannotTakeEndsTheRunWithItsFilesSaved) {
    put("JMPF.COM", "\xff\xeb");
    put("CALLF.COM", std::string("\x40\x66\xff\xdc", 4));
    put("RUN.BAT", "@ECHO OFF\r\nECHO before\r\nCALLF\r\nECHO after\r\n");
    struct Case {
        const char* program;
        const char* error;
    } cases[] = {
        {"JMPF.COM", "invalid instruction FF EB (JMP FAR with a register operand) at 0157:0100"},
        {"RUN.BAT", "invalid instruction 66 FF DC (CALL FAR with a register operand) at"},
    };
    for (const Case& c : cases) {
        put("CHIP.BIN", std::string(256, 'k'));
        fs::remove(dir_ + "/T.VCD");
        common_test::ChildRun r = dosrun({"--chip", "24c02=CHIP.BIN", "--trace", "T.VCD", c.program});
        EXPECT_EQ(r.code, 126) << c.program << "\n" << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(files()["CHIP.BIN"], std::string(256, 'k')) << c.program;
        EXPECT_TRUE(fs::exists(dir_ + "/T.VCD")) << c.program;
        EXPECT_EQ(r.output.find("after"), std::string::npos) << r.output;
    }
}
