// The command interpreter of the emulated PC, as COMMAND.COM is to DOS: it
// runs batch files line after line in one machine, and gives the DOS
// prompt, where the user types the same commands.
//
//   NAME [ARGS]        a program, found as DOS finds it: NAME as given, else
//                      NAME.COM, NAME.EXE, NAME.BAT, in the current
//                      directory and then in PATH's; a batch file named on a
//                      line takes over (the rest of this one is not run)
//   @line              the line is not echoed
//   ECHO text | ECHO | ECHO ON | ECHO OFF | ECHO.   (ECHO OFF at the prompt hides it)
//   REM text
//   IF [NOT] ERRORLEVEL n command    true when the last exit code >= n
//   IF [NOT] EXIST file command      true when a file matches (wildcards
//                                    too); DIR\NUL when DIR is a directory
//   IF [NOT] a==b command            the two words, as typed (case counts),
//                                    blanks around == allowed
//   PAUSE              "Press any key to continue . . ."
//   GOTO label         to the line ":label" (": label" too; first 8
//                      characters, any case)
//   CALL batch [args]  runs another batch file and comes back; each level
//                      takes a block of DOS memory, as COMMAND.COM's batch
//                      segment does ("Insufficient memory" when none is left)
//   SHIFT              %1 becomes %0, %2 %1 ... and a tenth argument %9
//   %0 ... %9, %%      the batch file's name as typed and its arguments, a percent sign
//   %NAME%             the environment variable NAME ("" when unset); a
//                      lone % is dropped (KB Q75634)
//   SET [NAME=[value]] PATH [dirs] | PATH ;    VER    CLS    EXIT
//   DIR [path] [/W]    TYPE file   CD/CHDIR [dir]   X: (another drive)
//   DEL/ERASE files    REN/RENAME from to   MD/MKDIR dir   RD/RMDIR dir
//   COPY [/A|/B] from[+from...] [to]   files; joins with + (and a wildcard
//                      onto one file) in ASCII mode, appends with A+B
//   command > file, >> file, < file, a | b    redirection and pipes
//
// A batch file is read a line at a time from its position, as DOS reads
// it, never whole; a line keeps its first 127 bytes (KB Q69563). Every file
// and directory command goes through the PC's DOS (int 21h), as
// COMMAND.COM's do, so it works on the drives' directories only and as DOS
// would; COPY streams through DOS handles in blocks. Redirection opens the
// file through DOS and puts it on handle 0 or 1 (45h/46h) for the command,
// so a program's writes to handle 1 land in the file, and so do the
// built-in commands' text; a pipe runs its left side into a temporary file
// (in %TEMP%, else the current directory, under a name no file has) that
// the right side reads, and deletes it. The interpreter's other text goes
// to the PC's console; keys come through DOS, so the PC's time goes on and
// DOS idles (int 28h) while a PAUSE or the prompt waits.
//
// With ECHO ON (at the start) each batch line is shown after the prompt
// before it runs. A line that cannot run (an unknown command, a missing
// program, a file that is not a program) prints "Bad command or file name"
// and the batch goes on; the host is told the line number. A program
// stopped with Ctrl-C or Ctrl-Break in a batch file asks "Terminate batch
// job (Y/N)?", as do Ctrl-C at a PAUSE and Ctrl-C typed while the batch
// file runs built-in commands (looked for between its lines, as
// COMMAND.COM does): Y ends every batch file, N goes on. A program that stays resident stays for the lines after it. The
// session's exit code is the last program's (0 when none ran): DOS's
// ERRORLEVEL.
//
// The interpreter's own key reads (PAUSE, the question) go through DOS's
// key functions, which read a redirected standard input (PAUSE < FILE).
//
// Not modelled: FOR, PROMPT, BREAK, CTTY, COMMAND /C, DIR's /P /S /O /A.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

// One directory entry as find first/next gives it.
struct DirEntry {
    std::string name;  // "NAME.EXT"
    uint8_t attr = 0;  // 10h: a directory
    uint32_t size = 0;
    uint16_t date = 0, time = 0;  // DOS's packed forms
};

// What the interpreter needs from the PC it runs on.
class SessionHost {
public:
    virtual ~SessionHost() = default;

    // Text on the PC's console, as DOS writes it ("\r\n" ends a line).
    virtual void print(const std::string& text) = 0;
    // The prompt, e.g. "C:\>".
    virtual std::string prompt() = 0;
    // The path of the program or batch file a command names, found as DOS
    // finds it; "" when there is none.
    virtual std::string find(const std::string& name) = 0;
    // At most `count` bytes of a batch file from `offset` (fewer at its
    // end); false when it cannot be read. The interpreter reads a line at a
    // time, as DOS does.
    virtual bool read_batch(const std::string& path, uint32_t offset, size_t count, std::string* bytes) = 0;

    struct Run {
        enum Kind {
            Ended,      // the program ended: exit_code holds its code
            CannotRun,  // not started (why says what is wrong); the batch goes on
            Stop,       // the session must end now (input over, time up, a fault, the user)
        } kind = Ended;
        int exit_code = 0;
        bool broken = false;    // it ended on Ctrl-C or Ctrl-Break
        bool resident = false;  // it stayed resident
        std::string why;
    };
    // Runs a program to its end. `tail` is the rest of the command line.
    virtual Run run(const std::string& path, const std::string& tail) = 0;
    // A key read through DOS. False when the session must end.
    struct Key {
        uint8_t ascii = 0, scan = 0;  // ascii 0: an extended key
        bool ctrl_c = false;          // Ctrl-C or Ctrl-Break
    };
    virtual bool read_key(Key* key) = 0;
    // A line the batch could not run, for the user's own terminal.
    virtual void report(const std::string& batch, int line, const std::string& what) = 0;

    // --- Files and directories through DOS: 0 or a DOS error code --------
    virtual int find_files(const std::string& pattern, uint8_t attrs, std::vector<DirEntry>* out) = 0;
    enum class PathOp { Delete, Rename, MakeDir, RemoveDir, ChangeDir };
    virtual int path_op(PathOp op, const std::string& path, const std::string& to) = 0;
    // Handles of the interpreter's own process: open (3Dh, mode 0 read, 1
    // write, 2 both), create a file (3Ch, emptied when it exists; with
    // `only_new` 5Bh: error 80 when one has the name), read (3Fh, at most `count`, fewer at the end), write all of
    // `bytes` (40h; a short write is error 5), go to the end (4202h), close.
    virtual int open_file(const std::string& path, uint8_t mode, uint16_t* handle) = 0;
    virtual int create_file(const std::string& path, bool only_new, uint16_t* handle) = 0;
    virtual int read_handle(uint16_t handle, size_t count, std::string* bytes) = 0;
    virtual int write_handle(uint16_t handle, const std::string& bytes) = 0;
    virtual int seek_end(uint16_t handle) = 0;
    virtual void close_handle(uint16_t handle) = 0;
    // A file's date and time (5700h, or 5701h with `set`).
    virtual int file_time(uint16_t handle, bool set, uint16_t* date, uint16_t* time) = 0;
    // A file's attributes (4300h: 01h read-only, 10h a directory).
    virtual int attributes(const std::string& path, uint8_t* attr) = 0;
    // Standard handle 0 or 1 refers to `file`, an open handle, until
    // restore_handle: the old one is kept with 45h and `file` put in its
    // place with 46h, as COMMAND.COM redirects. 0 or a DOS error.
    virtual int redirect_handle(uint16_t standard, uint16_t file) = 0;
    virtual void restore_handle(uint16_t standard) = 0;
    // A block of DOS memory for the interpreter (48h, 49h): 0 or a DOS error.
    virtual int alloc_memory(uint16_t paragraphs, uint16_t* segment) = 0;
    virtual void free_memory(uint16_t segment) = 0;
    virtual int current_drive() = 0;           // 0 = A:
    virtual bool select_drive(int drive) = 0;  // false: no such drive
    // A drive's current directory ("" the root, "DIR\SUB"); false: no such drive.
    virtual bool current_dir(int drive, std::string* dir) = 0;
    virtual uint64_t free_bytes(int drive) = 0;
    // The environment (NAME=value strings) programs started from now on get;
    // false when it does not fit.
    virtual bool set_environment(const std::vector<std::string>& vars) = 0;
    virtual std::vector<std::string> environment() = 0;
    virtual void clear_screen() = 0;

    // A command of the interpreter has run (a batch line, a built-in
    // command): the PC's time passes as COMMAND.COM's own code would take
    // it. False when the session must end now (the time limit, a signal,
    // the quit key): a batch file that loops through built-in commands
    // only can be stopped like any program.
    virtual bool command_done() { return true; }
    // A Ctrl-C or Ctrl-Break typed while the interpreter ran its own
    // commands, taken (its key and the break DOS noted): true when there
    // was one. COMMAND.COM looks between batch lines.
    virtual bool take_break() { return false; }
};

struct SessionResult {
    int exit_code = 0;     // the last program's
    bool stopped = false;  // the host ended the session (SessionHost::Run::Stop, no key)
    bool exited = false;   // EXIT at the prompt
};

// Runs the batch file at `path` (as the host names it) with its arguments;
// `typed` is its name as the user gave it, for %0 (the path when empty).
SessionResult run_session(SessionHost& host, const std::string& path, const std::vector<std::string>& args,
                          const std::string& typed = "");

// The DOS prompt: reads command lines with DOS's editing keys (Backspace,
// Esc cancels the line, F1 and F3 take from the last line) and runs them,
// until EXIT or the host ends the session.
SessionResult run_prompt(SessionHost& host);

}  // namespace emu
