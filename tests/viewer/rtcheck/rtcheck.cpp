// RTCHECK: exercises the runtime's file layer where the viewer cannot
// reach it, and reports each check on standard output:
//   "ok <check>" or "FAIL <check>: got <value>, want <value>"
// then "done <failures>". It ends through the guard with the pending
// status 103, so the run-time error report and exit code come last.
//
// Expects C:\KEP.SCN (any content) in the current directory, and room to
// create T.DAT and U.DAT.
//
// With an argument it checks one end of the program instead: the exit
// routine writes "exit routine" and must run exactly once.
//   HALT     main returns 7
//   CTRLC    DOS reports Ctrl-C (int 23h): exit code 255
//   DIVIDE   a divide error (int 00h): run-time error 200
//   NESTED   main returns 7, and the exit routine itself meets Ctrl-C: the
//            routine does not run again, and the program ends with 255
//   VECTORS  checks the record of the start-up vectors and their
//            restoration instead, like the file layer checks ("done 0")
//   CONSOLE  checks the console's screen size, from plausible and
//            implausible BIOS data, and which cursor moves it ignores
//            ("done 0")
//   ARGS     checks the argument scan on command tails that it writes
//            into its own PSP, as no command line gives them ("done 0")
// CTRLC and DIVIDE raise the interrupt as an event would find the program:
// DS and ES on another segment, garbage in the upper half of ESP.
#include "rt/rt.h"
#include "rt/dos.h"
#include "rt/file.h"
#include "rt/console.h"
#include "rt/farptr.h"
#include "rt/pc.h"

static unsigned failures;

static void say(const char* s) {
    unsigned n = 0;
    while (s[n])
        n++;
    dos_write(1, s, (uint16_t)n);
}

static void say_number(int32_t v) {
    char buf[12];
    char* p = buf + sizeof buf;
    *--p = 0;
    bool negative = v < 0;
    uint32_t u = negative ? (uint32_t)-v : (uint32_t)v;
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        *--p = '-';
    say(p);
}

static void check(const char* what, int32_t got, int32_t want) {
    if (got == want) {
        say("ok ");
        say(what);
    } else {
        failures++;
        say("FAIL ");
        say(what);
        say(": got ");
        say_number(got);
        say(", want ");
        say_number(want);
    }
    say("\r\n");
}

static char name[100];

static void make_name(unsigned length) {
    static const char base[] = "KEP.SCN";
    unsigned i = 0;
    for (; base[i]; i++)
        name[i] = base[i];
    for (; i < length; i++)
        name[i] = 'X';
    name[length] = 0;
}

static void exit_routine() { say("exit routine\r\n"); }

static void nested_exit_routine() {
    exit_routine();
    asm volatile("int $0x23" : : : "memory");
}

static bool is(const char* arg, const char* word) {
    unsigned i = 0;
    for (; word[i]; i++)
        if (arg[i] != word[i])
            return false;
    return arg[i] == 0;
}

// Raises interrupt `n` with DS = ES = the BIOS data area and bits set in
// the upper half of ESP; the runtime's handler must put all three right.
// (DOSBox and the emulated PC do not fault on a stale upper half of ESP,
// so only DS and ES show there.)
#define RAISE_FROM_FOREIGN_CONTEXT(n)                                                                                  \
    asm volatile("pushw %%ds\n\t"                                                                                      \
                 "pushw %%es\n\t"                                                                                      \
                 "movw $0x40, %%ax\n\t"                                                                                \
                 "movw %%ax, %%ds\n\t"                                                                                 \
                 "movw %%ax, %%es\n\t"                                                                                 \
                 "orl $0x5A5A0000, %%esp\n\t"                                                                          \
                 "int $" #n "\n\t"                                                                                     \
                 "movzwl %%sp, %%esp\n\t"                                                                              \
                 "popw %%es\n\t"                                                                                       \
                 "popw %%ds"                                                                                           \
                 :                                                                                                     \
                 :                                                                                                     \
                 : "ax", "memory", "cc")

// The start-up record holds every vector as it was before the runtime and
// the console took any over, and putting them back restores all of them.
static void check_vectors() {
    console_start();  // takes int 1Bh, as kepview does
    for (uint8_t n : kStartupVectorNumbers) {
        bool taken = n == 0x00 || n == 0x1B || n == 0x23 || n == 0x24 || n == 0x3F;
        bool differs = dos_get_vector(n) != rt_startup_vector(n);
        check("vector (number * 10 + 1 when taken over) while running", n * 10 + differs, n * 10 + taken);
    }
    rt_restore_vectors();
    for (uint8_t n : kStartupVectorNumbers) {
        bool differs = dos_get_vector(n) != rt_startup_vector(n);
        check("vector (number * 10 + 1 when different) after restoring", n * 10 + differs, n * 10);
    }
    say("done ");
    say_number(failures);
    say("\r\n");
}

// The screen size is the BIOS data area's where that is plausible (rows
// 25..60, columns 40..132) and 80 x 25 otherwise; a cursor move outside
// it is ignored, however far outside.
static void check_console() {
    uint8_t last_row = rdfs8(bda::kSegment, bda::kRowsMinus1);
    uint16_t columns = rdfs16(bda::kSegment, bda::kColumns);
    struct Size {
        uint8_t last_row;
        uint16_t columns;
        unsigned rows_want, columns_want;
    };
    static const Size sizes[] = {{24, 80, 25, 80}, {49, 40, 50, 40},  {59, 132, 60, 132},   {0, 0, 25, 80},
                                 {23, 39, 25, 80}, {60, 133, 25, 80}, {255, 0x0150, 25, 80}};
    for (Size c : sizes) {
        wrfs8(bda::kSegment, bda::kRowsMinus1, c.last_row);
        wrfs16(bda::kSegment, bda::kColumns, c.columns);
        check("rows (last row * 1000 + rows)", c.last_row * 1000 + console_rows(), c.last_row * 1000 + c.rows_want);
        check("columns (value * 1000 + columns)", c.columns * 1000 + console_columns(),
              c.columns * 1000 + c.columns_want);
    }
    wrfs8(bda::kSegment, bda::kRowsMinus1, 24);
    wrfs16(bda::kSegment, bda::kColumns, 80);

    console_goto(80, 25);
    check("the bottom right corner is reached", console_row(), 25);
    console_goto(1, 3);
    check("a move within the screen", console_row(), 3);
    // (Each check's own line moves the cursor: the row is read first.)
    struct Move {
        unsigned col, row;
    };
    static const Move outside[] = {{0, 5}, {81, 5}, {1, 0}, {1, 26}, {0x10001, 5}, {1, 0x10005}};
    for (Move m : outside) {
        console_goto(1, 3);
        console_goto(m.col, m.row);
        unsigned row = console_row();
        check("a move outside the screen is ignored (col * 100 + row)", (int32_t)(m.col * 100 + row),
              (int32_t)(m.col * 100 + 3));
    }
    wrfs8(bda::kSegment, bda::kRowsMinus1, last_row);
    wrfs16(bda::kSegment, bda::kColumns, columns);
    say("done ");
    say_number(failures);
    say("\r\n");
}

// Arguments are runs of bytes above 20h (compared unsigned), within the
// length byte's count and never beyond 127 bytes; a copy is cut to the
// buffer and the full length returned.
static void check_args() {
    struct Case {
        const char* what;
        const char* tail;  // its bytes go to the tail, up to the NUL
        uint8_t length;    // the length byte
        unsigned count, index, size;
        const char* arg;  // the copy wanted (of "x" when size is 0: untouched)
        unsigned arg_length;
    };
    static const Case cases[] = {
        {"tab and control bytes part arguments, 80h-FFh belong to them", "  ab\tc\x01\xE9\xFF ", 10, 3, 2, 8,
         "\xE9\xFF", 2},
        {"an index past the last argument", "  ab\tc\x01\xE9\xFF ", 10, 3, 3, 8, "", 0},
        {"the length byte ends the tail", "ab cd", 3, 1, 1, 8, "", 0},
        {"a tail of blanks", " \t\x01 ", 4, 0, 0, 8, "", 0},
        {"an empty tail", "", 0, 0, 0, 8, "", 0},
        {"cut at size - 1", "x abcdef", 8, 2, 1, 3, "ab", 6},
        {"cut to the NUL alone", "abcdef", 6, 1, 0, 1, "", 6},
        {"size 0 leaves the buffer", "abcdef", 6, 1, 0, 0, "x", 6},
    };
    for (const Case& c : cases) {
        unsigned n = 0;
        for (; c.tail[n]; n++)
            wrfs8(rt_psp_segment, (uint16_t)(psp::kCommandTail + 1 + n), (uint8_t)c.tail[n]);
        wrfs8(rt_psp_segment, psp::kCommandTail, c.length);
        char buf[8] = {'x', 0};
        say(c.what);
        say(":\r\n");
        check("count", rt_arg_count(), c.count);
        check("length", rt_arg(c.index, buf, c.size), c.arg_length);
        check("the copy is the one wanted", is(buf, c.arg), 1);
    }
    // A length byte above 127 counts as 127: the tail ends at FFh, where the
    // program's own bytes follow the PSP.
    for (uint16_t i = 0; i < 127; i++)
        wrfs8(rt_psp_segment, (uint16_t)(psp::kCommandTail + 1 + i), 'A');
    wrfs8(rt_psp_segment, psp::kCommandTail, 255);
    check("a length byte of 255: one argument", rt_arg_count(), 1);
    char buf[8];
    check("of 127 bytes", rt_arg(0, buf, sizeof buf), 127);
    say("done ");
    say_number(failures);
    say("\r\n");
}

static int end_as(const char* how) {
    if (is(how, "ARGS")) {
        check_args();
        return 0;
    }
    if (is(how, "VECTORS")) {
        check_vectors();
        return 0;
    }
    if (is(how, "CONSOLE")) {
        check_console();
        return 0;
    }
    rt_set_exit_routine(exit_routine);
    if (is(how, "HALT"))
        return 7;
    if (is(how, "CTRLC"))
        RAISE_FROM_FOREIGN_CONTEXT(0x23);
    else if (is(how, "DIVIDE"))
        RAISE_FROM_FOREIGN_CONTEXT(0x00);
    else if (is(how, "NESTED")) {
        rt_set_exit_routine(nested_exit_routine);
        return 7;
    }
    say("not ended\r\n");
    return 1;
}

int main() {
    static char how[16];
    if (rt_arg(0, how, sizeof how))
        return end_as(how);

    DosFile f = {0, false};
    static uint8_t buf[100];

    // A file that is not open: 103, and nothing moves.
    check("status starts clear", file_status(), 0);
    check("read of a closed file takes 0 bytes", file_read(&f, buf, 10), 0);
    check("read of a closed file fails with 103", file_status(), 103);
    check("status is cleared by reading it", file_status(), 0);
    check("write of a closed file takes 0 bytes", file_write(&f, buf, 10), 0);
    check("position of a closed file is 0", file_position(&f), 0);
    check("size of a closed file is 0", file_size(&f), 0);
    check("write, position and size of a closed file fail with 103", file_status(), 103);

    // The pending status: success leaves it, a later failure replaces it.
    file_open(&f, "NOSUCH.SCN");
    file_open(&f, "KEP.SCN");
    check("opening after a failure still reports it", file_status(), 2);
    check("the file opened", f.open, 1);
    file_close(&f);
    file_erase("NOSUCH.SCN");
    file_seek(&f, 0);
    check("a later failure replaces an earlier one", file_status(), 103);

    // Names: 79 characters reach DOS, a longer one is refused as missing.
    make_name(kMaxFileName);
    file_open(&f, name);
    check("a 79-character name goes to DOS (which cuts it to KEP.SCN)", file_status(), 0);
    file_close(&f);
    make_name(kMaxFileName + 1);
    file_open(&f, name);
    check("an 80-character name is refused as missing", file_status(), 2);
    check("and nothing is open", f.open, 0);
    file_erase(name);
    check("erasing by an 80-character name is refused", file_status(), 2);

    // Block transfers, positions and the size.
    file_create(&f, "T.DAT");
    for (unsigned i = 0; i < 10; i++)
        buf[i] = (uint8_t)('0' + i);
    check("write takes all bytes", file_write(&f, buf, 10), 10);
    check("size after writing", file_size(&f), 10);
    check("size query leaves the position", file_position(&f), 10);
    file_seek(&f, 3);
    check("position after seek", file_position(&f), 3);
    check("size from the middle", file_size(&f), 10);
    check("position after the size query", file_position(&f), 3);
    check("read up to the end", file_read(&f, buf, 100), 7);
    check("the bytes read", buf[0], '3');
    file_seek(&f, 70000);
    check("seek beyond the end is accepted", file_status(), 0);
    check("read beyond the end takes 0 bytes", file_read(&f, buf, 10), 0);
    check("and is no failure", file_status(), 0);
    file_seek(&f, -4000);
    check("seek before the start fails with 25", file_status(), 25);
    check("and leaves the position", file_position(&f), 70000);
    file_close(&f);
    check("close", file_status(), 0);
    file_close(&f);
    check("second close fails with 103", file_status(), 103);

    // Opened for reading only: the bytes come back, DOS refuses a write
    // (access denied), and the file keeps its size.
    file_open_read(&f, "T.DAT");
    check("open for reading", file_status(), 0);
    check("read from a file opened for reading", file_read(&f, buf, 100), 10);
    check("write to a file opened for reading takes 0 bytes", file_write(&f, buf, 1), 0);
    check("and fails with 5", file_status(), 5);
    check("size of a file opened for reading", file_size(&f), 10);
    file_close(&f);
    file_open_read(&f, "NOSUCH.SCN");
    check("open for reading of a missing file fails with 2", file_status(), 2);
    check("and nothing is open", f.open, 0);

    file_create(&f, "T.DAT");
    check("create truncates", file_size(&f), 0);
    file_close(&f);
    file_rename("T.DAT", "U.DAT");
    check("rename", file_status(), 0);
    file_open(&f, "T.DAT");
    check("the old name is gone", file_status(), 2);
    file_create(&f, "T.DAT");
    file_close(&f);
    file_rename("T.DAT", "U.DAT");
    check("rename onto an existing name fails", file_status() != 0, 1);
    file_erase("U.DAT");
    file_erase("T.DAT");
    check("erase", file_status(), 0);
    file_erase("T.DAT");
    check("erasing a missing file fails with 2", file_status(), 2);

    say("done ");
    say_number(failures);
    say("\r\n");

    // The guard ends the program with the pending status.
    file_read(&f, buf, 1);
    file_guard();
    return 0;
}
