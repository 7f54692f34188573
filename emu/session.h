// A batch file run as the DOS command interpreter runs it, one line after
// another in one machine. The subset:
//
//   NAME [ARGS]        a program, found as DOS finds it: NAME as given, else
//                      NAME.COM, NAME.EXE, NAME.BAT; a batch file named on a
//                      line takes over (the rest of this one is not run)
//   @line              the line is not echoed
//   ECHO text | ECHO | ECHO ON | ECHO OFF | ECHO.
//   REM text
//   IF [NOT] ERRORLEVEL n command    true when the last exit code >= n
//   PAUSE              "Press any key to continue . . ."
//   GOTO label         to the line ":label" (first 8 characters, any case)
//   %0 ... %9, %%      the batch file's name and arguments, a percent sign
//
// With ECHO ON (at the start) each line is shown after the prompt before it
// runs. A line that cannot run (an unknown command, a missing program, a
// file that is not a program) prints "Bad command or file name" and the
// batch goes on; the host is told the line number. A program that stays
// resident stays for the lines after it. The session's exit code is the
// last program's (0 when none ran).
#pragma once
#include <string>
#include <vector>

namespace emu {

// What a batch session needs from the PC it runs on.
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
    // A batch file's text; false when it cannot be read.
    virtual bool read_batch(const std::string& path, std::string* text) = 0;

    struct Run {
        enum Kind {
            Ended,      // the program ended: exit_code holds its code
            CannotRun,  // not started (why says what is wrong); the batch goes on
            Stop,       // the session must end now (input over, time up, a fault, the user)
        } kind = Ended;
        int exit_code = 0;
        std::string why;
    };
    // Runs a program to its end. `tail` is the rest of the command line.
    virtual Run run(const std::string& path, const std::string& tail) = 0;
    // Waits for any key; false when the session must end.
    virtual bool wait_key() = 0;
    // A line the batch could not run, for the user's own terminal.
    virtual void report(const std::string& batch, int line, const std::string& what) = 0;
};

struct SessionResult {
    int exit_code = 0;     // the last program's
    bool stopped = false;  // the host ended the session (SessionHost::Run::Stop)
};

// Runs the batch file at `path` (as the host names it) with its arguments.
SessionResult run_session(SessionHost& host, const std::string& path, const std::vector<std::string>& args);

}  // namespace emu
