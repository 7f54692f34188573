// Batch sessions against a fake PC: each case a batch file, what its
// programs return, and the whole transcript of what the session asked of
// the PC (console text, programs run with their tails, keys waited for,
// lines reported) with the exit code.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "dosrun/session.h"

using emu::SessionHost;

namespace {

class FakePc : public SessionHost {
public:
    std::map<std::string, std::string> files;  // DOS name -> batch text, or "" for a program
    std::map<std::string, int> exit_codes;     // program -> exit code
    std::map<std::string, Run::Kind> outcome;  // program -> how its run ends (default Ended)
    std::string keys;                          // keys typed
    bool prompt_mode = false;                  // keys are not logged one by one
    std::set<std::string> failing;             // paths whose DOS operations fail
    std::vector<std::string> env{"PATH=C:\\"};
    std::vector<std::string> log;

    void print(const std::string& text) override {
        // One entry per console line keeps the transcripts readable.
        for (char c : text) {
            if (c == '\n')
                continue;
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
        for (char c : name)
            up.push_back(char(toupper((unsigned char)c)));
        bool ext = up.find('.') != std::string::npos;
        for (const std::string& t :
             ext ? std::vector<std::string>{up} : std::vector<std::string>{up + ".COM", up + ".EXE", up + ".BAT"})
            if (files.count(t))
                return t;
        return "";
    }
    bool read_batch(const std::string& path, uint32_t offset, size_t count, std::string* bytes) override {
        // The interpreter reads a batch file by its full path, as DOS keeps it.
        auto it = files.find(path.compare(0, 3, "C:\\") == 0 ? path.substr(3) : path);
        if (it == files.end())
            return false;
        batch_reads++;
        *bytes = offset < it->second.size() ? it->second.substr(offset, count) : "";
        return true;
    }
    Run run(const std::string& path, const std::string& tail) override {
        flush();
        log.push_back("run " + path + " [" + tail + "]");
        Run r;
        r.kind = outcome.count(path) ? outcome[path] : Run::Ended;
        r.exit_code = exit_codes[path];
        if (r.kind == Run::CannotRun)
            r.why = "not a DOS program";
        r.broken = path == "BRK.EXE";  // ends as Ctrl-C ends it
        return r;
    }
    // Keys: characters as typed; \x01 is F3, \x03 Ctrl-C.
    bool read_key(Key* k) override {
        if (!prompt_mode)
            flush();
        if (keys.empty()) {
            log.push_back("no key");
            return false;
        }
        char c = keys[0];
        keys.erase(0, 1);
        *k = Key();
        if (c == '\x01')
            k->scan = 0x3D;
        else
            k->ascii = uint8_t(c);
        k->ctrl_c = c == '\x03';
        if (!prompt_mode)
            log.push_back(c == '\x03' ? "key ^C" : "key");
        return true;
    }
    void report(const std::string& batch, int line, const std::string& what) override {
        flush();
        log.push_back("report " + batch + ":" + std::to_string(line) + " " + what);
    }
    int find_files(const std::string& pattern, uint8_t, std::vector<emu::DirEntry>* out) override {
        out->clear();
        std::string up = upper(pattern);
        if (dirs.count(up))
            out->push_back({up, 0x10, 0, 0x5D8D, 0x6000});
        for (auto& [name, text] : files)
            if (up == "*.*" || up == name ||
                (up[0] == '*' && name.size() >= up.size() - 1 &&
                 name.compare(name.size() - (up.size() - 1), up.size() - 1, up.substr(1)) == 0))
                out->push_back({name, 0x20, uint32_t(text.size()), 0x5D8D, 0x6000});
        return out->empty() ? 2 : 0;
    }
    int path_op(PathOp op, const std::string& path, const std::string& to) override {
        static const char* const kOps[] = {"delete", "rename", "md", "rd", "cd"};
        flush();
        log.push_back(std::string(kOps[int(op)]) + " " + path + (to.empty() ? "" : " " + to));
        if (failing.count(upper(path)))
            return 5;
        if (op == PathOp::Delete)
            files.erase(upper(path));
        if (op == PathOp::Rename) {
            files[upper(to)] = files[upper(path)];
            files.erase(upper(path));
            if (times.count(upper(path)))
                times[upper(to)] = times[upper(path)];
        }
        if (op == PathOp::ChangeDir)
            cwd = upper(path);
        return 0;
    }
    // Handles: 0 and 1 the console at first; "NUL" takes and gives nothing.
    struct Open {
        std::string path;  // "CON", "NUL" or a file's
        size_t pos = 0;
    };
    std::map<uint16_t, std::shared_ptr<Open>> handles{{0, std::make_shared<Open>(Open{"CON"})},
                                                      {1, std::make_shared<Open>(Open{"CON"})}};
    std::map<uint16_t, std::shared_ptr<Open>> saved;
    std::set<std::string> read_only;
    std::map<std::string, uint32_t> times;  // path -> date << 16 | time
    int memory_blocks = 1000;               // blocks DOS can still give
    int blocks_taken = 0;
    int batch_reads = 0;
    bool disk_full = false;      // writes to files fail
    std::set<std::string> dirs;  // directories, found by their exact names
    int commands_left = -1;      // command_done says stop after these (-1: never)
    bool command_done() override { return commands_left < 0 || commands_left-- > 0; }

    uint16_t new_handle(const std::string& path) {
        uint16_t h = 5;
        while (handles.count(h))
            h++;
        handles[h] = std::make_shared<Open>(Open{upper(path)});
        return h;
    }
    int open_file(const std::string& path, uint8_t, uint16_t* h) override {
        if (upper(path) != "NUL" && !files.count(upper(path)))
            return 2;
        *h = new_handle(path);
        return 0;
    }
    int create_file(const std::string& path, bool only_new, uint16_t* h) override {
        std::string p = upper(path);
        if (only_new && files.count(p))
            return 80;
        if (failing.count(p) || read_only.count(p))
            return 5;
        flush();
        log.push_back("create " + p);
        if (p != "NUL")
            files[p] = "";
        *h = new_handle(p);
        return 0;
    }
    int read_handle(uint16_t h, size_t count, std::string* bytes) override {
        Open& o = *handles.at(h);
        const std::string& f = files[o.path];
        *bytes = o.pos < f.size() ? f.substr(o.pos, count) : "";
        o.pos += bytes->size();
        return 0;
    }
    int write_handle(uint16_t h, const std::string& bytes) override {
        Open& o = *handles.at(h);
        if (o.path == "CON") {
            print(bytes);
            return 0;
        }
        flush();
        log.push_back("write " + o.path + " [" + bytes + "]");
        if (o.path == "NUL")
            return 0;
        if (disk_full)
            return 5;
        std::string& f = files[o.path];
        f.replace(o.pos, bytes.size(), bytes);
        o.pos += bytes.size();
        return 0;
    }
    int seek_end(uint16_t h) override {
        handles.at(h)->pos = files[handles.at(h)->path].size();
        return 0;
    }
    void close_handle(uint16_t h) override { handles.erase(h); }
    int file_time(uint16_t h, bool set, uint16_t* date, uint16_t* time) override {
        std::string p = handles.at(h)->path;
        if (set)
            times[p] = uint32_t(*date) << 16 | *time;
        else if (times.count(p))
            *date = uint16_t(times[p] >> 16), *time = uint16_t(times[p]);
        return 0;
    }
    int attributes(const std::string& path, uint8_t* attr) override {
        if (!files.count(upper(path)))
            return 2;
        *attr = read_only.count(upper(path)) ? 0x21 : 0x20;
        return 0;
    }
    int redirect_handle(uint16_t standard, uint16_t file) override {
        flush();
        log.push_back("handle " + std::to_string(standard) + " " + handles.at(file)->path);
        saved[standard] = handles[standard];
        handles[standard] = handles.at(file);
        return 0;
    }
    void restore_handle(uint16_t standard) override {
        flush();
        log.push_back("handle " + std::to_string(standard) + " back");
        handles[standard] = saved.at(standard);
        saved.erase(standard);
    }
    int alloc_memory(uint16_t, uint16_t* seg) override {
        if (memory_blocks == 0)
            return 8;
        memory_blocks--;
        blocks_taken++;
        *seg = 0x1000;
        return 0;
    }
    void free_memory(uint16_t) override {
        memory_blocks++;
        blocks_taken--;
    }
    int current_drive() override { return 2; }
    bool select_drive(int drive) override { return drive == 2; }
    bool current_dir(int drive, std::string* dir) override {
        *dir = cwd;
        return drive == 2;
    }
    uint64_t free_bytes(int) override { return 1000; }
    bool set_environment(const std::vector<std::string>& vars) override {
        size_t n = 0;
        for (auto& v : vars)
            n += v.size() + 1;
        if (n > 40)
            return false;
        env = vars;
        return true;
    }
    std::vector<std::string> environment() override { return env; }
    void clear_screen() override {
        flush();
        log.push_back("cls");
    }
    static std::string upper(std::string s) {
        for (char& c : s)
            c = char(toupper((unsigned char)c));
        return s;
    }
    std::string cwd;

    void flush() {
        if (!line_.empty())
            log.push_back("> " + line_ + "_");  // the cursor after it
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
    std::string keys;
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
         "",
         {"> ", "> C:\\>PROG A,B", "run PROG.EXE [ A,B]", "> ", "> C:\\>REM note"},
         4,
         false},
        {"@ hides one line, ECHO OFF the rest; ECHO forms",
         "@ECHO OFF\r\nECHO\r\nECHO   two  spaces\r\nECHO.\r\necho on\r\n@ECHO\r\n",
         {},
         {},
         "",
         {"> ECHO is off", ">   two  spaces", "> ", "> ECHO is on"},
         0,
         false},
        {"IF [NOT] ERRORLEVEL n holds at n and above",
         "@ECHO OFF\nPROG\nIF ERRORLEVEL 3 ECHO ge3\nIF ERRORLEVEL 4 ECHO ge4\n"
         "IF NOT ERRORLEVEL 4 ECHO lt4\nif not errorlevel 3 echo lt3\nIF ERRORLEVEL x ECHO bad\n",
         {},
         {{"PROG.COM", 3}},
         "",
         {"run PROG.COM []", "> ge3", "> lt4", "> Syntax error",
          "report T.BAT:7 Syntax error: IF ERRORLEVEL x ECHO bad"},
         3,
         false},
        {"GOTO backwards and forwards, labels by their first 8 characters in any case",
         "@ECHO OFF\nGOTO LongLabel1\n:again\nECHO twice\nGOTO done\n:longlabelX\nECHO first\nGOTO AGAIN\n:done\n",
         {},
         {},
         "",
         {"> first", "> twice"},
         0,
         false},
        {"a missing label ends the batch",
         "@ECHO OFF\nGOTO nowhere\nPROG\n",
         {},
         {{"PROG.COM", 1}},
         "",
         {"> Label not found", "report T.BAT:2 Label not found: nowhere"},
         0,
         false},
        {"lines it cannot run are reported with their number and the batch goes on",
         "@ECHO OFF\nPROG\nNOSUCH 1 2\nBROKEN\nPROG.TXT\n",
         {},
         {{"PROG.COM", 9}, {"BROKEN.EXE", 0}},
         "",
         {"run PROG.COM []", "> Bad command or file name", "report T.BAT:3 Bad command or file name: NOSUCH",
          "run BROKEN.EXE []", "> Bad command or file name", "report T.BAT:4 BROKEN: not a DOS program",
          "> Bad command or file name", "report T.BAT:5 Bad command or file name: PROG.TXT"},
         9,
         false},
        {"PAUSE takes a key; without one the session stops",
         "@ECHO OFF\nPAUSE\nPAUSE\nPROG\n",
         {},
         {{"PROG.COM", 1}},
         " ",
         {"> Press any key to continue . . ._", "key", "> ", "> Press any key to continue . . ._", "no key"},
         0,
         true},
        {"%0 to %9 and %%",
         "@ECHO OFF\nECHO %0 %1 %2 %3 100%% %x\nPROG %2\n",
         {"one", "two"},
         {{"PROG.COM", 0}},
         "",
         {"> T.BAT one two  100% x", "run PROG.COM [ two]"},  // a lone % is dropped
         0,
         false},
        {"a batch file named on a line takes over with its own arguments",
         "@ECHO OFF\nNEXT a /b\nECHO not reached\n",
         {},
         {{"NEXT.BAT", 0}},
         "",
         {"> NEXT a /b"},
         0,
         false},
        {"a run the PC must stop ends the session",
         "@ECHO OFF\nHANG\nPROG\n",
         {},
         {{"HANG.COM", 0}, {"PROG.COM", 0}},
         "",
         {"run HANG.COM []"},
         0,
         true},
        {"Ctrl-C at a PAUSE asks: N goes on, Y ends the batch",
         "@ECHO OFF\nPAUSE\nECHO goes on\nPAUSE\nECHO not reached\n",
         {},
         {},
         "\x03n\x03y",
         {"> Press any key to continue . . ._", "key ^C", "> ", "> ^C", "> Terminate batch job (Y/N)? _", "key", "> N",
          "> goes on", "> Press any key to continue . . ._", "key ^C", "> ", "> ^C", "> Terminate batch job (Y/N)? _",
          "key", "> Y"},
         0,
         false},
        {"a program ended by Ctrl-C asks too; Y ends the calling batch files as well",
         "@ECHO OFF\nBRK\nECHO after\nCALL SUB\nECHO not reached\n",
         {},
         {{"BRK.EXE", 0}},
         "ny",
         {"run BRK.EXE []", "> Terminate batch job (Y/N)? _", "key", "> N", "> after", "run BRK.EXE []",
          "> Terminate batch job (Y/N)? _", "key", "> Y"},
         0,
         false},
        {"CALL comes back; %0 is the name as typed",
         "@ECHO OFF\nCALL NEXT x\nECHO back %0\n",
         {},
         {},
         "",
         {"> NEXT x ", "> back T.BAT"},
         0,
         false},
        {"SET, %NAME% and PATH; the environment has a size",
         "@ECHO OFF\nSET TOOL=PROG\n%TOOL% 1\nSET\nPATH\nPATH ;\nPATH\nSET LONG=12345678901234567890123456789012345\n"
         "ECHO [%TOOL%][%NONE%]\nSET =x\n",
         {},
         {{"PROG.COM", 0}},
         "",
         {"run PROG.COM [ 1]", "> PATH=C:\\", "> TOOL=PROG", "> PATH=C:\\", "> No Path", "> Out of environment space",
          "report T.BAT:8 Out of environment space: SET LONG=12345678901234567890123456789012345", "> [PROG][]",
          "> Syntax error", "report T.BAT:10 Syntax error: SET =x"},
         0,
         false},
        {"programs are found in PATH's directories after the current one",
         "@ECHO OFF\nPATH C:\\BIN;C:\\TOOLS\nTOOL\nPROG\n",
         {},
         {{"C:\\TOOLS\\TOOL.EXE", 7}, {"PROG.COM", 1}},
         "",
         {"run C:\\TOOLS\\TOOL.EXE []", "run PROG.COM []"},
         1,
         false},
        {"IF [NOT] EXIST and IF [NOT] a==b",
         "@ECHO OFF\nIF EXIST PROG.COM ECHO yes\nIF NOT EXIST NONE.TXT ECHO no file\nIF EXIST *.COM ECHO wild\n"
         "IF %1==a ECHO is a\nIF NOT %1==b ECHO not b\nIF EXIST NONE.TXT ECHO wrong\nIF a==A ECHO wrong\n",
         {"a"},
         {{"PROG.COM", 0}},
         "",
         {"> yes", "> no file", "> wild", "> is a", "> not b"},
         0,
         false},
        {"TYPE, COPY, REN, DEL, MD, RD, CD go through DOS, with DOS's messages",
         "@ECHO OFF\nTYPE LINE.TXT\nTYPE NONE.TXT\nCOPY LINE.TXT NEW.TXT\nREN NEW.TXT OLD.TXT\nDEL OLD.TXT\n"
         "MD D1\nRD D1\nCD D1\nDEL LOCKED.TXT\nCOPY LINE.TXT line.txt\nDEL NONE.TXT\nCOPY CON X.TXT\n",
         {},
         {},
         "",
         {"> one",
          "> two",
          "> File not found - NONE.TXT",
          "report T.BAT:3 File not found: NONE.TXT",
          "create COPY0000.$$$",
          "write COPY0000.$$$ [one\r\ntwo\r\n\x1ajunk]",  // binary: one file whole
          "rename COPY0000.$$$ NEW.TXT",
          ">         1 file(s) copied",
          "rename NEW.TXT OLD.TXT",
          "delete OLD.TXT",
          "md D1",
          "rd D1",
          "cd D1",
          "delete LOCKED.TXT",
          "> Access denied - LOCKED.TXT",
          "report T.BAT:10 Access denied: LOCKED.TXT",
          "> File cannot be copied onto itself",
          "report T.BAT:11 File cannot be copied onto itself: LINE.TXT",
          ">         0 file(s) copied",
          "> File not found",
          "report T.BAT:12 File not found: NONE.TXT",
          "> Devices are not copied here: files only",
          "report T.BAT:13 COPY with a device: CON",
          ">         0 file(s) copied"},
         0,
         false},
        {"COPY joins the files a wildcard names, DIR /W lists names across",
         "@ECHO OFF\nCOPY *.TXT ALL.TXT\nDIR /W\n",
         {},
         {},
         "",
         {"> LINE.TXT", "> LOCKED.TXT", "> PROG.TXT", "create COPY0000.$$$",
          "write COPY0000.$$$ [one\r\ntwo\r\n]",  // ASCII: each up to its Ctrl-Z, one after them
          "write COPY0000.$$$ [x]", "write COPY0000.$$$ [\x1a]", "rename COPY0000.$$$ ALL.TXT",
          ">         1 file(s) copied", "> ", ">  Volume in drive C has no label", ">  Directory of C:\\", "> ",
          "> ALL.TXT         LINE.TXT        LOCKED.TXT      NEXT.BAT        PROG.TXT",  // no wrap at 80
          "> SUB.BAT         T.BAT           ", ">         7 file(s)        103 bytes",
          ">                         1000 bytes free"},
         0,
         false},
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
        pc.files["SUB.BAT"] = "BRK\nECHO sub not reached\n";
        pc.files["LINE.TXT"] = "one\r\ntwo\r\n\x1ajunk";
        pc.files["LOCKED.TXT"] = "x";
        pc.failing = {"LOCKED.TXT"};
        pc.keys = c.keys;
        emu::SessionResult r = emu::run_session(pc, "T.BAT", c.args);
        pc.flush();
        EXPECT_EQ(pc.log, c.transcript) << c.name;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.stopped, c.stopped) << c.name;
    }
}

TEST(Session, PercentZeroIsTheNameAsTyped) {
    FakePc pc;
    pc.files["T.BAT"] = "@ECHO %0\n";
    emu::run_session(pc, "T.BAT", {}, "t");
    pc.flush();
    EXPECT_EQ(pc.log, (std::vector<std::string>{"> t"}));
}

TEST(Session, AMissingBatchFileRunsNothing) {
    FakePc pc;
    emu::SessionResult r = emu::run_session(pc, "NONE.BAT", {});
    EXPECT_EQ(pc.log,
              (std::vector<std::string>{"> Batch file missing", "report NONE.BAT:0 cannot read the batch file"}));
    EXPECT_EQ(r.exit_code, 0);
}

// The prompt: DOS's editing keys, a command, EXIT.
TEST(Session, PromptEditsLinesAsDos) {
    FakePc pc;
    pc.prompt_mode = true;
    pc.files["LINE.TXT"] = "one\r\n";
    pc.keys = "ECHO hi\r\x01\rECHO ab\bc\rjunk\x1b\x03"
              "DIR\rDIR *.BAT\rEXIT\r";
    emu::SessionResult r = emu::run_prompt(pc);
    pc.flush();
    EXPECT_EQ(pc.log, (std::vector<std::string>{"> ",
                                                "> C:\\>ECHO hi",
                                                "> hi",
                                                "> ",  // typed
                                                "> C:\\>ECHO hi",
                                                "> hi",
                                                "> ",  // F3 repeats it
                                                "> C:\\>ECHO ab\b \bc",
                                                "> ac",
                                                "> ",  // Backspace
                                                "> C:\\>junk\\",
                                                "> ^C",
                                                "> ",  // Esc cancels the line, Ctrl-C a new one
                                                "> C:\\>DIR",
                                                "> ",
                                                ">  Volume in drive C has no label",
                                                ">  Directory of C:\\",
                                                "> ",
                                                "> LINE     TXT         5 12-13-26  12:00p",
                                                ">         1 file(s)          5 bytes",
                                                ">                         1000 bytes free",
                                                "> ",
                                                "> C:\\>DIR *.BAT",
                                                "> ",
                                                ">  Volume in drive C has no label",
                                                ">  Directory of C:\\",
                                                "> ",
                                                "> File not found",
                                                "> ",
                                                "> C:\\>EXIT"}));
    EXPECT_TRUE(r.exited);
    EXPECT_FALSE(r.stopped);
}

TEST(Session, ThePromptEndsWhenTheKeysDo) {
    FakePc pc;
    pc.prompt_mode = true;
    pc.keys = "VER\r";
    emu::SessionResult r = emu::run_prompt(pc);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.exited);
}

// Redirection, pipes, COPY's files and CALL's memory: each case a batch
// file with the files it starts with, the transcript, and files afterwards.
namespace {

std::string dots(int n) {
    std::string d;
    for (int i = 0; i < n; i++)
        d += ".\\";
    return d;
}

const std::string kCutLine = "the line is longer than 127 bytes and DOS cuts it; ";
const std::string kNotRun = " on a cut name could reach another file, so it is not run";

}  // namespace

TEST(Session, RedirectionPipesCopyAndCallAgainstAFakePc) {
    struct IoCase {
        const char* name;
        std::string batch;
        std::map<std::string, std::string> files;
        std::vector<std::string> transcript;
        std::map<std::string, std::string> after;  // "" for a file that must not be there
    };
    const IoCase cases[] = {
        {"> and >> put the file on handle 1 and out of the tail; < on handle 0; > NUL",
         "@ECHO OFF\nPROG a > LOG.TXT\nECHO x>>LOG.TXT\nPROG <IN.TXT\nECHO y > NUL\nPROG >\nPROG < NONE.TXT\n",
         {{"IN.TXT", "in"}},
         {"create LOG.TXT", "handle 1 LOG.TXT", "run PROG.COM [ a ]", "handle 1 back", "handle 1 LOG.TXT",
          "write LOG.TXT [x\r\n]", "handle 1 back", "handle 0 IN.TXT", "run PROG.COM [ ]", "handle 0 back",
          "create NUL", "handle 1 NUL", "write NUL [y \r\n]", "handle 1 back", "> Syntax error",
          "report T.BAT:6 Syntax error: PROG >", "> File not found", "report T.BAT:7 File not found: NONE.TXT"},
         {{"LOG.TXT", "x\r\n"}}},
        {"a pipe goes through a file no user file is, in %TEMP%, deleted after",
         "@ECHO OFF\nSET TEMP=C:\\TMP\nECHO hi | PROG\n",
         {{"C:\\TMP\\%PIPE1.$$$", "user's"}},
         {"create C:\\TMP\\%PIPE2.$$$", "handle 1 C:\\TMP\\%PIPE2.$$$", "write C:\\TMP\\%PIPE2.$$$ [hi \r\n]",
          "handle 1 back", "handle 0 C:\\TMP\\%PIPE2.$$$", "run PROG.COM []", "handle 0 back",
          "delete C:\\TMP\\%PIPE2.$$$"},
         {{"C:\\TMP\\%PIPE1.$$$", "user's"}, {"C:\\TMP\\%PIPE2.$$$", ""}}},
        {"COPY onto an existing file: through new files whose names no file has; the old one goes",
         "@ECHO OFF\nCOPY A.TXT B.TXT\n",
         {{"A.TXT", "new"}, {"B.TXT", "old"}, {"COPY0000.$$$", "user's"}},
         {"create COPY0001.$$$", "write COPY0001.$$$ [new]", "create COPY0002.$$$", "delete COPY0002.$$$",
          "rename B.TXT COPY0002.$$$", "rename COPY0001.$$$ B.TXT", "delete COPY0002.$$$",
          ">         1 file(s) copied"},
         {{"B.TXT", "new"}, {"COPY0000.$$$", "user's"}, {"COPY0001.$$$", ""}, {"COPY0002.$$$", ""}}},
        {"COPY refuses a read-only target and a switch it does not know",
         "@ECHO OFF\nCOPY A.TXT R.TXT\nCOPY /X A.TXT C.TXT\n",
         {{"A.TXT", "new"}, {"R.TXT", "old"}},
         {"> Access denied", "report T.BAT:2 Access denied: R.TXT", ">         0 file(s) copied", "> Invalid switch",
          "report T.BAT:3 Invalid switch: COPY /X A.TXT C.TXT"},
         {{"R.TXT", "old"}}},
        {"COPY with the disk full leaves the target as it was and nothing beside it",
         "@ECHO OFF\nCOPY A.TXT B.TXT\n",
         {{"A.TXT", "new"}, {"B.TXT", "old"}},
         {"create COPY0000.$$$", "write COPY0000.$$$ [new]", "delete COPY0000.$$$", "> Insufficient disk space",
          "report T.BAT:2 Insufficient disk space: B.TXT", ">         0 file(s) copied"},
         {{"B.TXT", "old"}, {"COPY0000.$$$", ""}}},
        {"COPY A+B onto a directory joins into the first source's name there",
         "@ECHO OFF\nCOPY A.TXT+B.TXT SUB\n",
         {{"A.TXT", "a\r\n\x1a"}, {"B.TXT", "b"}},
         {"> A.TXT", "> B.TXT", "create SUB\\COPY0000.$$$", "write SUB\\COPY0000.$$$ [a\r\n]",
          "write SUB\\COPY0000.$$$ [b]", "write SUB\\COPY0000.$$$ [\x1a]", "rename SUB\\COPY0000.$$$ SUB\\A.TXT",
          ">         1 file(s) copied"},
         {{"SUB\\A.TXT", "a\r\nb\x1a"}}},
        {"a line over 127 bytes runs cut, as DOS runs it, but nothing that changes files runs from it",
         "@ECHO OFF\nECHO " + std::string(130, 'e') + "\nDEL " + dots(61) + "XY\nECHO y" + std::string(110, ' ') +
             "> OUT.TXT.OLD\nCOPY A.TXT %1\n",
         {{"X", "x"}, {"A.TXT", "a"}},
         {"> " + std::string(122, 'e'), "> Line too long - DEL not run", "report T.BAT:3 " + kCutLine + "DEL" + kNotRun,
          "> Line too long - the redirection to OUT.TXT.O not run",
          "report T.BAT:4 " + kCutLine + "the redirection to OUT.TXT.O" + kNotRun, "> Line too long - COPY not run",
          "report T.BAT:5 " + kCutLine + "COPY" + kNotRun},
         {{"X", "x"}, {"OUT.TXT.O", ""}}},
        {"SHIFT past the last argument empties %0",
         "@ECHO OFF\nCALL S.BAT a\n",
         {{"S.BAT", "SHIFT\nECHO [%0][%1]\nSHIFT\nECHO [%0]\nSHIFT\n"}},
         {"> [a][]", "> []"},
         {}},
    };
    for (const IoCase& c : cases) {
        FakePc pc;
        pc.files = c.files;
        pc.files["T.BAT"] = c.batch;
        pc.files["PROG.COM"] = "";
        pc.read_only = {"R.TXT"};
        pc.dirs = {"SUB"};
        pc.disk_full = std::string(c.name).find("disk full") != std::string::npos;
        emu::run_session(pc, "T.BAT", {std::string(130, 'T')});
        pc.flush();
        EXPECT_EQ(pc.log, c.transcript) << c.name;
        for (auto& [name, bytes] : c.after)
            EXPECT_EQ(pc.files.count(name) ? pc.files[name] : "", bytes) << c.name << ": " << name;
        EXPECT_EQ(pc.handles.size(), 2u) << c.name;  // every file closed, 0 and 1 back
        EXPECT_EQ(pc.handles[1]->path, "CON") << c.name;
    }
}

// CALL takes a block of DOS memory for each level: a batch file that calls
// itself ends with "Insufficient memory" when DOS has no more, and the
// host can stop it at any line; every block is given back.
TEST(Session, CallNestsAsFarAsDosMemoryGoesAndCanBeStopped) {
    FakePc pc;
    pc.files["T.BAT"] = "@ECHO OFF\nECHO [%1]\nCALL T.BAT x%1\nECHO back\n";
    pc.memory_blocks = 2;
    emu::SessionResult r = emu::run_session(pc, "T.BAT", {});
    pc.flush();
    EXPECT_EQ(pc.log, (std::vector<std::string>{"> []", "> [x]", "> [xx]", "> Insufficient memory",
                                                "report T.BAT:3 Insufficient memory: CALL T.BAT", "> back", "> back",
                                                "> back"}));
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(pc.blocks_taken, 0);

    FakePc loop;
    loop.files["T.BAT"] = "@CALL T.BAT\n";
    loop.commands_left = 500;
    r = emu::run_session(loop, "T.BAT", {});
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(loop.blocks_taken, 0);

    // Y to "Terminate batch job" in a CALLed batch file ends every level,
    // and every level gives its memory back.
    FakePc broken;
    broken.files["T.BAT"] = "@CALL U.BAT\nECHO after\n";
    broken.files["U.BAT"] = "@BRK\nECHO not\n";
    broken.files["BRK.EXE"] = "";
    broken.keys = "Y";
    r = emu::run_session(broken, "T.BAT", {});
    broken.flush();
    EXPECT_EQ(broken.blocks_taken, 0);
    for (const std::string& l : broken.log)
        EXPECT_TRUE(l.find("after") == std::string::npos && l.find("not") == std::string::npos) << l;
}
