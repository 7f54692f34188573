// The command interpreter's parts (session.h is its interface): the
// batch engine (shell_batch.cpp, as DOS reads a batch file), the built-in
// commands and their one table (shell_commands.cpp), COPY (shell_copy.cpp),
// the line input with redirection and pipes (shell_input.cpp), and the
// session itself (session.cpp). Private to dosrun's interpreter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dosrun/session.h"
#include "emu/dos/dos.h"
#include "emu/dos/loader.h"

namespace emu::shell {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr size_t kBlock = 4096;               // what COPY and TYPE read and write at a time
constexpr size_t kMaxLine = 127;              // characters of a command line, typed or in a batch file (KB Q69563)
constexpr uint32_t kEndOfBatch = 0xFFFFFFFF;  // a batch file's position after its end-of-file mark
// The memory a CALLed batch file takes, as COMMAND.COM's batch segment:
// its state and then its name and arguments.
constexpr uint16_t kBatchParas = 0x20;

// Characters that end a command word, as the command interpreter splits.
inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

inline std::string skip_separators(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && is_separator(s[i]))
        i++;
    return s.substr(i);
}

inline std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Splits off the first word; `rest` keeps what followed, separator and all.
inline std::string first_word(const std::string& s, std::string* rest) {
    size_t i = 0;
    while (i < s.size() && !is_separator(s[i]) && s[i] != '/')
        i++;
    if (rest)
        *rest = s.substr(i);
    return s.substr(0, i);
}

// The words of an argument list; "/X" switches are words of their own.
inline std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_separator(s[i]))
            i++;
        size_t start = i;
        if (i < s.size() && s[i] == '/')
            i++;
        while (i < s.size() && !is_separator(s[i]) && s[i] != '/')
            i++;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The label a ":label" (": label" too, KB Q63071) line or a GOTO names:
// its first word, 8 characters.
inline std::string label_key(const std::string& s) {
    std::string t = skip_separators(s);
    if (!t.empty() && t[0] == ':')
        t = skip_separators(t.substr(1));
    return upper(first_word(t, nullptr).substr(0, 8));
}

inline bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "C:\DIR\*.TXT" -> "C:\DIR\" and "*.TXT".
inline void split_path(const std::string& p, std::string* dir, std::string* name) {
    size_t cut = p.find_last_of("\\:");
    *dir = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    *name = p.substr(cut == std::string::npos ? 0 : cut + 1);
}

// A name from the 11 characters of an FCB (fcb_name, emu/dos/dos.h).
inline std::string from_fcb(const std::string& f) {
    std::string name = trim(f.substr(0, 8)), ext = trim(f.substr(8, 3));
    return ext.empty() ? name : name + "." + ext;
}
// The name a wildcard target such as "*.BAK" gives `source`, as DOS's REN and COPY make it.
inline std::string apply_template(const std::string& tpl, const std::string& source) {
    std::string t = fcb_name(tpl), s = fcb_name(source);
    for (size_t i = 0; i < 11; i++)
        if (t[i] == '?')
            t[i] = s[i];
    return from_fcb(t);
}

inline bool is_device(const std::string& path) {
    std::string dir, name;
    split_path(path, &dir, &name);
    name = upper(name.substr(0, name.find('.')));
    static const char* const kDevices[] = {"CON",  "PRN",  "NUL",  "AUX",  "LPT1", "LPT2",
                                           "LPT3", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
    for (const char* d : kDevices)
        if (name == d)
            return true;
    return false;
}

class Interpreter {
public:
    explicit Interpreter(SessionHost& host) : host_(host) { env_ = host_.environment(); }

    SessionResult batch(const std::string& path, const std::vector<std::string>& args, const std::string& typed);
    SessionResult prompt();

private:
    struct Batch {
        std::string path;                 // as the command named it, for reports
        std::string file;                 // where it is read from: in full, so that a CD in it does not lose it
        uint32_t offset = 0;              // where its next line starts, as DOS keeps it
        int number = 0;                   // that line's number, for reports
        std::vector<std::string> params;  // %0 to %9 and those SHIFT brings in
        uint16_t memory = 0;              // a CALLed level's block of DOS memory
    };

    SessionResult result() const;

    // `name`: the batch file as the command named it, for %0. `call`: it
    // comes back to the batch file that called it, and takes a block of DOS
    // memory for the level, as COMMAND.COM does.
    bool load(const std::string& path, const std::string& name, const std::vector<std::string>& args, bool call);
    bool take_memory(Batch* b);
    // A DOS path in full ("C:\\DIR\\NAME.BAT"), as COMMAND.COM keeps a batch
    // file's; a host path (with '/') as it is.
    std::string full_path(const std::string& path);
    void pop_batch();
    void release_all();

    // One line of a batch file from `*offset`, as DOS reads it: up to LF
    // (CR dropped), its first kMaxLine bytes kept and the rest skipped
    // (`*cut` then true); Ctrl-Z ends the file. False at the end (or when
    // it cannot be read).
    bool next_line(const std::string& path, uint32_t* offset, std::string* line, bool* cut = nullptr);
    void run_batches();

    // %0 to %9, %% and %NAME% (any characters between two percent signs
    // name a variable); a lone percent sign is dropped (KB Q75634). The
    // caller keeps kMaxLine characters of it, as COMMAND.COM's line buffer.
    std::string expand(const std::string& s) const;

    // A line cut to kMaxLine bytes runs as DOS runs it, except what could
    // delete, replace or rename a file the user did not name: DEL, ERASE,
    // COPY, REN, RENAME, RD, RMDIR and an output redirection. On a cut
    // line these are refused (said on the console and to the host), as a
    // path over DOS's limit is refused, never cut. True when refused.
    bool refused_on_cut_line(const std::string& what, int number);

    // One line of a batch file.
    void line(std::string text, int number);
    const std::string& batch_name() const;

    // The interpreter's text goes where standard output goes: the console,
    // or the file a redirection put on handle 1.
    void out(const std::string& text);
    void complain(int number, const std::string& message, const std::string& what);
    void cannot_run(int number, const std::string& what);

    // --- Redirection and pipes ----------------------------------------------

    // A command of a line with what its standard input and output are.
    struct Stage {
        std::string command;
        std::string in, out;  // files; "" the console
        bool append = false;  // >>
    };

    // The name after < or >: up to a blank or the next <, > or |.
    static std::string redirect_name(const std::string& s, size_t* i);

    // "A <IN | B >>OUT" -> the stages, each with its own < and >; false
    // when a < or > names nothing.
    static bool parse_stages(const std::string& line, std::vector<Stage>* stages);

    // A line: its stages one after another, each stage's output going into
    // a temporary file the next one reads, as DOS's pipes do.
    void run_line(const std::string& text, int number);

    // A new empty file for a pipe: in %TEMP%, else the current directory,
    // under a name no file has (created only when none has it).
    bool pipe_file(std::string* path);

    // Opens a stage's files through DOS and puts them on handles 0 and 1 for
    // its command, then puts the console back.
    void run_stage(const Stage& st, int number);
    bool redirect_input(const std::string& path);

    // > empties the file or makes it; >> adds at its end.
    bool redirect_output(const std::string& path, bool append);

    // --- Commands -----------------------------------------------------------

    using Builtin = void (Interpreter::*)(const std::string& rest, int number);
    struct Command {
        const char* name;
        Builtin run;
        bool changes_files = false;  // deletes, replaces or renames: never run from a cut line
    };

    static const Command* builtin(const std::string& name);
    void execute(const std::string& line, int number);
    void rem(const std::string&, int);
    void echo(const std::string& rest, int);
    void pause(const std::string&, int);

    // After Ctrl-C in a batch file: Y ends every batch file, N goes on.
    void ask_terminate();

    // GOTO: the file is read again from its start for the label, as DOS does.
    void go_to(const std::string& rest, int number);

    // IF's condition: true or false, or `ok` false for a syntax error;
    // `after` is the command that follows.
    bool condition(const std::string& s, bool* ok, std::string* after);

    // "a==b", "a == b": the words as typed, case counts.
    bool compare(const std::string& s, bool* ok, std::string* after);

    // IF EXIST: a file matches, or a device name (DIR\NUL) in a directory
    // that is there (KB Q65994).
    bool exists(const std::string& f);

    // IF [NOT] ERRORLEVEL n command | IF [NOT] EXIST file command | IF [NOT] a==b command
    void if_command(const std::string& rest, int number);

    // SHIFT: %1 becomes %0 and so on; a tenth argument comes into %9.
    void shift(const std::string&, int);
    void call(const std::string& rest, int number);
    std::string getenv(const std::string& name) const;
    bool setenv(const std::string& name, const std::string& value);
    void set(const std::string& rest, int number);
    void path(const std::string& rest, int number);
    void ver(const std::string&, int);
    void cls(const std::string&, int);

    // At the prompt EXIT ends the session; in a batch file, too, as with COMMAND /C.
    void exit(const std::string&, int);

    // --- Files and directories ----------------------------------------------

    // A directory on a drive as DOS names it in full: "C:\DIR\SUB".
    std::string full_dir(int drive, const std::string& dir);

    // What a DIR, DEL or COPY argument names: the directory (with its
    // drive) and the names in it. A directory itself means all its files;
    // a name without an extension all its extensions (for DIR).
    struct Spec {
        int drive;
        std::string dir;      // as given, ends in '\' or ':' or is ""
        std::string pattern;  // "*.*"
        std::string where() const { return dir; }
    };
    Spec spec_of(const std::string& arg, bool any_extension);
    std::string dir_of(const Spec& s);
    static std::string dos_date(uint16_t date);
    static std::string dos_time(uint16_t time);

    // DIR's path (the first word that is not a switch) and /W; /P and the
    // other switches change nothing: the whole list comes at once.
    static std::string dir_argument(const std::string& rest, bool* wide);

    // One row of DIR: name, extension, size or <DIR>, date and time.
    static std::string dir_row(const DirEntry& e);

    // One name of DIR /W, five to a row; `column` counts the names on the row.
    void print_wide_name(const DirEntry& e, int* column);
    void print_dir_totals(size_t files, uint64_t bytes, int drive);
    void dir(const std::string& rest, int number);
    void type(const std::string& rest, int number);
    void cd(const std::string& rest, int number);
    void md(const std::string& rest, int number);
    void rd(const std::string& rest, int number);
    void del(const std::string& rest, int number);
    void ren(const std::string& rest, int number);

    // --- COPY ------------------------------------------------------------------

    // One name of a COPY line with its mode (/A text up to Ctrl-Z, /B
    // binary; -1 as the copy's kind makes it) and whether a + joined it to
    // the one before.
    struct CopyName {
        std::string name;
        int ascii = -1;
        bool joined = false;
    };

    // COPY's words: names, + and switches; a switch applies to the name it
    // follows and those after it, as in DOS.
    static std::vector<CopyName> copy_names(const std::string& rest, bool* bad_switch);

    // A file to read: its path and whether it ends at its first Ctrl-Z.
    struct CopySource {
        std::string path, shown;  // as DOS opens it; as COPY lists it
        bool ascii;
    };

    // The files a source names (a wildcard, a directory: all its files).
    bool source_files(const CopyName& n, bool join, std::vector<CopySource>* out_files, int number);

    // The full name of a file, to tell whether two paths name one file.
    std::string canonical(const std::string& path);

    // COPY [/A|/B] source[+source...] [target]: each file onto its own
    // target, or all of them joined onto one; "N file(s) copied" at the end.
    void copy(const std::string& rest, int number);
    int copy_files(const std::vector<CopyName>& names, size_t sources, const CopyName& to, bool plus, int number);

    // COPY's target: a directory (files keep their names), a template such
    // as "*.BAK", or one file.
    struct CopyTarget {
        Spec spec;
        bool into_dir;
        bool one_file;
        std::string path_for(const std::string& name) const {
            return into_dir   ? spec.dir + name
                   : one_file ? spec.dir + spec.pattern
                              : spec.dir + apply_template(spec.pattern, name);
        }
    };
    CopyTarget copy_target(const std::string& to);
    bool copy_one(const CopySource& f, const std::string& dst, int number);

    // Several files onto one (the first itself with A+B): each source but the
    // target's own old contents read once, in order.
    int copy_joined(const std::vector<CopySource>& files, const std::string& dst, bool ascii, bool list, int number);

    // Writes `dst` from `files`, in blocks through DOS, into a new file
    // beside it that then takes its name; a read-only target is refused,
    // and on any failure the target stays as it was and nothing is left.
    bool write_target(const std::vector<CopySource>& files, const std::string& dst, bool ascii, bool keep_time,
                      int number);

    // A new file in `dst`'s directory under a name no file has (5Bh makes
    // it only when none has the name).
    bool new_file_beside(const std::string& dst, std::string* temp, uint16_t* h);

    // The sources into handle `h`, with Ctrl-Z after them in ASCII mode; a
    // lone source's date and time go with it. "" or DOS's message.
    std::string fill(uint16_t h, const std::vector<CopySource>& files, bool ascii, bool keep_time);
    std::string stream(uint16_t in, uint16_t h, bool ascii);

    // `temp` takes `dst`'s name; an old `dst` goes first under a name no
    // file has, and comes back if the new one cannot take its place.
    bool replace(const std::string& temp, const std::string& dst, bool exists);

    // --- Programs -----------------------------------------------------------

    // NAME in the current directory, then in PATH's directories.
    std::string find_program(const std::string& word);
    void program(const std::string& word, const std::string& rest, int number, bool call = false);

    // --- The prompt's line editing --------------------------------------------

    bool read_line(std::string* out);

    SessionHost& host_;
    std::vector<Batch> stack_;  // the running batch file on top; those that CALLed it below
    std::vector<std::string> env_;
    std::string last_line_;
    bool echo_ = true;
    bool stdout_redirected_ = false;  // the command's handle 1 is a file
    bool line_cut_ = false;           // the running batch line lost bytes past kMaxLine
    bool stopped_ = false;
    bool exited_ = false;
    int errorlevel_ = 0;
};

}  // namespace emu::shell
