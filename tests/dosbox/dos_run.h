// One run of a DOS program with scripted keys, as the end-to-end tests see
// it: the fixture files before, the screens at every key read, the exit
// code and the files after. A backend (DOSBox, the emulated PC) carries the
// run out; the same RunSetup must give the same RunResult on every backend.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dosbox_test {

using Bytes = std::vector<uint8_t>;

// A file or directory that exists before the run. Paths are DOS paths with
// drive letter, upper case, e.g. "C:\\KEP.SCN" or "D:\\SHOTS\\A.SCN".
// Drives C: and D: are writable disks; the program starts in C:\.
struct Fixture {
    std::string path;
    Bytes bytes;
    bool directory = false;
    bool read_only = false;    // the program can read it but not open it for writing
    bool undeletable = false;  // directory only: its files cannot be erased or replaced
};

// Every run starts the same way: C:\ current, a cleared 80 x 25 colour text
// screen (attribute 07h) with the cursor at the top left, then KEYFEED's
// set-up tokens, then the program.
struct RunSetup {
    std::vector<Fixture> fixtures;
    std::string program = "KEPVIEW.EXE";  // a program the backend knows by name
    std::string tail;                     // command tail, as typed after the name
    std::string keys;                     // KEYFEED script (see tests/dosbox/keyfeed)
    unsigned c_free_kib = 0;              // free space on C: (0: plenty)
    bool capture_stdout = false;          // standard output to RunResult::stdout_text, not the screen
};

// The console as it was at one moment.
struct Shot {
    std::array<uint8_t, 4000> video{};  // B800h:0000, 80 x 25 cells
    int col = 0, row = 0;               // cursor, from 0
    uint8_t cursor_start = 0, cursor_end = 0;
    uint8_t mode = 0;
    uint8_t last_row = 0;  // BIOS data area 0040:0084
    uint8_t port61 = 0;
    unsigned program_paragraphs = 0;  // memory block of the program at that moment

    std::string text(int row) const;  // the row's characters, trailing blanks kept
    uint8_t attr(int row, int col) const { return video[160 * row + 2 * col + 1]; }
    bool cursor_hidden() const { return (cursor_start & 0x20) != 0; }
};

struct RunResult {
    bool finished = false;  // false: the run did not end in time
    int exit_code = -1;
    std::vector<Shot> shots;             // one per key read, in order
    Shot final;                          // after the program ended
    std::map<std::string, Bytes> files;  // every file on C: and D: afterwards
    std::string stdout_text;             // with RunSetup::capture_stdout
    std::string log;                     // backend diagnostics

    bool has_file(const std::string& path) const { return files.count(path) != 0; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    virtual RunResult run(const RunSetup& setup) = 0;
    // Why this backend cannot carry out `setup` faithfully (empty: it can).
    virtual std::string unsupported(const RunSetup& setup) const { return {}; }
};

// Reads a KEYFEED shot record (4000 video bytes and the cursor state).
Shot parse_shot(const Bytes& record);

}  // namespace dosbox_test
