// Batch sessions against a fake PC: each case a batch file, what its
// programs return, and the whole transcript of what the session asked of
// the PC (console text, programs run with their tails, keys waited for,
// lines reported) with the exit code.
#include <gtest/gtest.h>

#include <map>

#include "session.h"

using emu::SessionHost;

namespace {

class FakePc : public SessionHost {
public:
    std::map<std::string, std::string> files;  // DOS name -> batch text, or "" for a program
    std::map<std::string, int> exit_codes;     // program -> exit code
    std::map<std::string, Run::Kind> outcome;  // program -> how its run ends (default Ended)
    int keys = 0;                              // keys there for PAUSE
    std::vector<std::string> log;

    void print(const std::string& text) override {
        // One entry per console line keeps the transcripts readable.
        for (char c : text) {
            if (c == '\n') continue;
            if (c == '\r') {
                log.push_back("> " + line_);
                line_.clear();
            } else {
                line_.push_back(c);
            }
        }
    }
    std::string prompt() override { return "C:\\>"; }
    std::string find(const std::string& name) override {
        std::string up;
        for (char c : name) up.push_back(char(toupper((unsigned char)c)));
        bool ext = up.find('.') != std::string::npos;
        for (const std::string& t : ext ? std::vector<std::string>{up}
                                        : std::vector<std::string>{up + ".COM", up + ".EXE", up + ".BAT"})
            if (files.count(t)) return t;
        return "";
    }
    bool read_batch(const std::string& path, std::string* text) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    }
    Run run(const std::string& path, const std::string& tail) override {
        flush();
        log.push_back("run " + path + " [" + tail + "]");
        Run r;
        r.kind = outcome.count(path) ? outcome[path] : Run::Ended;
        r.exit_code = exit_codes[path];
        if (r.kind == Run::CannotRun) r.why = "not a DOS program";
        return r;
    }
    bool wait_key() override {
        flush();
        log.push_back(keys ? "key" : "no key");
        return keys-- > 0;
    }
    void report(const std::string& batch, int line, const std::string& what) override {
        flush();
        log.push_back("report " + batch + ":" + std::to_string(line) + " " + what);
    }
    void flush() {
        if (!line_.empty()) log.push_back("> " + line_ + "_");  // the cursor after it
        line_.clear();
    }

private:
    std::string line_;
};

struct Case {
    const char* name;
    std::string batch;
    std::vector<std::string> args;
    std::map<std::string, int> codes;  // programs on the disk and their exit codes
    int keys;
    std::vector<std::string> transcript;
    int exit_code;
    bool stopped;
};

}  // namespace

TEST(Session, EachConstructAgainstAFakePc) {
    const Case cases[] = {
        {"echo on shows each line after a blank line and the prompt",
         "PROG A,B\r\nREM note\r\n",
         {},
         {{"PROG.EXE", 4}},
         0,
         {"> ", "> C:\\>PROG A,B", "run PROG.EXE [ A,B]", "> ", "> C:\\>REM note"},
         4,
         false},
        {"@ hides one line, ECHO OFF the rest; ECHO forms",
         "@ECHO OFF\r\nECHO\r\nECHO   two  spaces\r\nECHO.\r\necho on\r\n@ECHO\r\n",
         {},
         {},
         0,
         {"> ECHO is off", ">   two  spaces", "> ", "> ECHO is on"},
         0,
         false},
        {"IF [NOT] ERRORLEVEL n holds at n and above",
         "@ECHO OFF\nPROG\nIF ERRORLEVEL 3 ECHO ge3\nIF ERRORLEVEL 4 ECHO ge4\n"
         "IF NOT ERRORLEVEL 4 ECHO lt4\nif not errorlevel 3 echo lt3\nIF ERRORLEVEL x ECHO bad\n",
         {},
         {{"PROG.COM", 3}},
         0,
         {"run PROG.COM []", "> ge3", "> lt4", "> Syntax error", "report T.BAT:7 Syntax error: IF ERRORLEVEL x ECHO bad"},
         3,
         false},
        {"GOTO backwards and forwards, labels by their first 8 characters in any case",
         "@ECHO OFF\nGOTO LongLabel1\n:again\nECHO twice\nGOTO done\n:longlabelX\nECHO first\nGOTO AGAIN\n:done\n",
         {},
         {},
         0,
         {"> first", "> twice"},
         0,
         false},
        {"a missing label ends the batch",
         "@ECHO OFF\nGOTO nowhere\nPROG\n",
         {},
         {{"PROG.COM", 1}},
         0,
         {"> Label not found", "report T.BAT:2 Label not found: nowhere"},
         0,
         false},
        {"lines it cannot run are reported with their number and the batch goes on",
         "@ECHO OFF\nPROG\nNOSUCH 1 2\nBROKEN\nPROG.TXT\n",
         {},
         {{"PROG.COM", 9}, {"BROKEN.EXE", 0}},
         0,
         {"run PROG.COM []", "> Bad command or file name", "report T.BAT:3 Bad command or file name: NOSUCH",
          "run BROKEN.EXE []", "> Bad command or file name", "report T.BAT:4 BROKEN: not a DOS program",
          "> Bad command or file name", "report T.BAT:5 Bad command or file name: PROG.TXT"},
         9,
         false},
        {"PAUSE takes a key; without one the session stops",
         "@ECHO OFF\nPAUSE\nPAUSE\nPROG\n",
         {},
         {{"PROG.COM", 1}},
         1,
         {"> Press any key to continue . . ._", "key", "> ", "> Press any key to continue . . ._", "no key"},
         0,
         true},
        {"%0 to %9 and %%",
         "@ECHO OFF\nECHO %0 %1 %2 %3 100%% %x\nPROG %2\n",
         {"one", "two"},
         {{"PROG.COM", 0}},
         0,
         {"> T.BAT one two  100% %x", "run PROG.COM [ two]"},
         0,
         false},
        {"a batch file named on a line takes over with its own arguments",
         "@ECHO OFF\nNEXT a /b\nECHO not reached\n",
         {},
         {{"NEXT.BAT", 0}},
         0,
         {"> NEXT a /b"},
         0,
         false},
        {"a run the PC must stop ends the session",
         "@ECHO OFF\nHANG\nPROG\n",
         {},
         {{"HANG.COM", 0}, {"PROG.COM", 0}},
         0,
         {"run HANG.COM []"},
         0,
         true},
    };
    for (const Case& c : cases) {
        FakePc pc;
        pc.files["T.BAT"] = c.batch;
        for (auto& [name, code] : c.codes) {
            pc.files[name] = "";
            pc.exit_codes[name] = code;
        }
        pc.files["NEXT.BAT"] = "ECHO %0 %1 %2\n";
        pc.files["PROG.TXT"] = "";
        pc.outcome["BROKEN.EXE"] = SessionHost::Run::CannotRun;
        pc.outcome["HANG.COM"] = SessionHost::Run::Stop;
        pc.keys = c.keys;
        emu::SessionResult r = emu::run_session(pc, "T.BAT", c.args);
        pc.flush();
        EXPECT_EQ(pc.log, c.transcript) << c.name;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.stopped, c.stopped) << c.name;
    }
}

TEST(Session, AMissingBatchFileRunsNothing) {
    FakePc pc;
    emu::SessionResult r = emu::run_session(pc, "NONE.BAT", {});
    EXPECT_EQ(pc.log, (std::vector<std::string>{"> Batch file missing", "report NONE.BAT:0 cannot read the batch file"}));
    EXPECT_EQ(r.exit_code, 0);
}
