/*
 * Builds the scenario tables for a DOS screen-capture viewer and for a runtime check program. Each
 * scenario pairs a RunSetup (the files a run starts with, a scripted key stream with setup and
 * fault directives, and a command tail) with a check lambda over the RunResult. Helpers synthesize
 * 4000-byte text screens of 80×25 character/attribute cells and derive the screens the viewer
 * should show, such as the one-row scroll of RestoreConsole or a short read laid over an older
 * buffer. viewer_scenarios runs seven section builders in order into one vector, all reading one
 * shared Fixtures. In every result, shots[0] is taken at the prompt's key read and later shots at
 * the viewing loop's key reads; expect_files demands exactly the listed files with exactly the
 * listed bytes.
 */
#include "tests/viewer/scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace viewer_test {
namespace {

// Keys as int 16h returns them.
const char* const kEsc = " 011B";
const char* const kPgUp = " 4900";
const char* const kPgDn = " 5100";
const char* const kDel = " 5300";
// The start key in most scripts, since the prompt starts viewing on any key but Esc; inside the
// viewing loop it would be an ordinary key like kX.
const char* const kSpace = " 3920";
const char* const kX = " 2D78";

// The five lines printed before the prompt; expect_help compares each against a whole 80-column
// row after padding.
const char* const kHelp[] = {
    "This program views Screen captures made in Kep. ", "If no filename is used Kep.scn is assumed",
    "Only keys: Esc, PgUp, PgDn and Del to use.",       "Del removes current screen from file.",
    "Press Esc to Exit, or any other to start viewing",
};
// Printed under the help text when the capture file cannot be opened (missing, read-only, unusable
// name), then scrolled up one row by the exit.
const std::string kOpenFailed = " Kan inte hitta filen. Detta \x84r bara en demo.. ";
// Printed instead when the file opens but holds less than one 4000-byte screen, as with 3999 or 0
// bytes.
const std::string kTooShort = "Sorry dude.. Error";

// Every token carries its own leading blank, so the joined script stays blank-separated:
// keys({kSpace, kEsc}) gives " 3920 011B".
std::string keys(std::initializer_list<const char*> ks) {
    std::string s;
    for (const char* k : ks)
        s += k;
    return s;
}

// from + n must not pass b.size(); the iterator arithmetic is not checked.
Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

Bytes cat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

// Copies the shot's video bytes into a Bytes so whole screens can be compared with ==.
Bytes video(const Shot& s) { return Bytes(s.video.begin(), s.video.end()); }

// The screen after RestoreConsole's line break: everything one row up, a
// blank bottom row in `attr`.
Bytes scrolled(const Bytes& screen, uint8_t attr = 0x07) {
    // 160 bytes is one row of 80 two-byte cells, so a 4000-byte screen is again 4000 bytes once
    // the blank row is appended.
    Bytes r(screen.begin() + 160, screen.end());
    for (int c = 0; c < 80; c++) {
        r.push_back(' ');
        r.push_back(attr);
    }
    return r;
}

// 2000 blank cells in attribute 07h: the screen the viewer shows once its file has no screens
// left.
Bytes blank_screen() {
    Bytes r;
    for (int i = 0; i < 2000; i++) {
        r.push_back(' ');
        r.push_back(0x07);
    }
    return r;
}

// Matches a whole row as Shot::text returns it; s must be at most 80 characters long.
std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

dosbox_test::Fixture file(const std::string& path, Bytes bytes) {
    dosbox_test::Fixture f;
    f.path = path;
    f.bytes = std::move(bytes);
    return f;
}

// undeletable marks a directory whose files cannot be erased, used to make the deletion's erase
// step fail.
dosbox_test::Fixture directory(const std::string& path, bool undeletable = false) {
    dosbox_test::Fixture f;
    f.path = path;
    f.directory = true;
    f.undeletable = undeletable;
    return f;
}

// An empty tail leaves the viewer on its default name, which every default-name scenario places as
// C:\KEP.SCN.
RunSetup run_with(std::vector<dosbox_test::Fixture> fixtures, std::string keys, std::string tail = "") {
    RunSetup s;
    s.fixtures = std::move(fixtures);
    s.keys = std::move(keys);
    s.tail = std::move(tail);
    return s;
}

// first_row moves the block for runs in which the help text does not start on row 0.
void expect_help(const Shot& s, int first_row = 0) {
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(s.text(first_row + i), padded(kHelp[i])) << "help line " << i;
}

// The shots taken at the key reads of the viewing loop show these screens.
void expect_screens(const RunResult& r, std::vector<Bytes> screens) {
    // n expected screens need n + 1 shots because shots[0] is the prompt; ASSERT ends the check
    // before indexing past the end.
    ASSERT_EQ(r.shots.size(), screens.size() + 1) << "key reads";
    for (size_t i = 0; i < screens.size(); i++) {
        EXPECT_TRUE(video(r.shots[i + 1]) == screens[i]) << "screen at key read " << i + 1;
        EXPECT_TRUE(r.shots[i + 1].cursor_hidden()) << "cursor at key read " << i + 1;
    }
}

// ASSERT, so a run that did not finish prints its log and skips the exit-code comparison.
void expect_ended(const RunResult& r, int code) {
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.exit_code, code);
}

// RestoreConsole ran: normal underline cursor at column 1 of row 24.
void expect_console_restored(const RunResult& r) {
    EXPECT_EQ(r.final.cursor_start, 6);
    EXPECT_EQ(r.final.cursor_end, 7);
    EXPECT_EQ(r.final.col, 0);
    EXPECT_EQ(r.final.row, 23);
}

// Checks both ways: each expected path must exist with equal size and bytes, and any other file
// left behind, such as a stray kep.$$$, is a failure.
void expect_files(const RunResult& r, std::map<std::string, Bytes> files) {
    EXPECT_EQ(r.files.size(), files.size());
    for (auto& [path, bytes] : files) {
        auto it = r.files.find(path);
        if (it == r.files.end()) {
            ADD_FAILURE() << path << " missing";
            continue;
        }
        EXPECT_EQ(it->second.size(), bytes.size()) << path;
        EXPECT_TRUE(it->second == bytes) << path << " contents";
    }
    for (auto& [path, bytes] : r.files)
        if (!files.count(path))
            ADD_FAILURE() << "unexpected file " << path;
}

}  // namespace

// Cell i holds the letter (k + row) mod 26 past 'A' and the attribute 10h·(k mod 7 + 1) + (i mod
// 15) + 1, never 0. For k = 0, row 0 is 'A', row 1 'B', cell 0 has 11h, cell 14 has 1Fh and cell
// 15 has 11h again. The title "SCREEN k" overwrites the first characters but keeps their
// attributes, so screens k and k + 7, whose attributes repeat, still differ.
Bytes test_screen(int k) {
    Bytes b(4000);
    for (int i = 0; i < 2000; i++) {
        b[2 * i] = (uint8_t)('A' + (k + i / 80) % 26);
        b[2 * i + 1] = (uint8_t)(0x10 * (k % 7 + 1) + (i % 15) + 1);
    }
    std::string title = "SCREEN " + std::to_string(k);
    for (size_t i = 0; i < title.size(); i++)
        b[2 * i] = (uint8_t)title[i];
    return b;
}

// Record j of the result starts at byte 4000·j and holds test_screen(first + j).
Bytes test_screens(int n, int first) {
    Bytes b;
    for (int k = first; k < first + n; k++) {
        Bytes s = test_screen(k);
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

namespace {

// The capture file most scenarios view, its three screens, and the same
// file cut short 1000 bytes into its third screen.
struct Fixtures {
    // three is 12000 bytes; nine stops at 9000, two whole records and the first 1000 bytes of the
    // third, which therefore reads short.
    Bytes three = test_screens(3);
    Bytes s0 = test_screen(0), s1 = test_screen(1), s2 = test_screen(2);
    Bytes nine = slice(three, 0, 9000);
};

// The table, one builder per section; each appends its rows to v.

// The help text and the start key.
void help_text_and_start_key(std::vector<Scenario>& v, const Fixtures& fix) {
    // References into the shared Fixtures; each [=] lambda copies the buffers it names, so the
    // checks keep their own bytes after fix is gone.
    const Bytes &three = fix.three, &s0 = fix.s0;

    // Esc at the prompt ends at once with code 0, before viewing starts, so the only shot is the
    // prompt.
    v.push_back(
        {"HelpTextThenEscAtPrompt", run_with({file("C:\\KEP.SCN", three)}, keys({kEsc})), [=](const RunResult& r) {
             expect_ended(r, 0);
             ASSERT_EQ(r.shots.size(), 1u);
             const Shot& p = r.shots[0];
             expect_help(p);
             EXPECT_EQ(p.col, 0);
             // The cursor waits on the row under the fifth help line.
             EXPECT_EQ(p.row, 5);
             // With the default attribute under the cursor, the help text keeps 07h.
             EXPECT_EQ(p.attr(0, 0), 0x07);
             // RestoreConsole did not run: no scrolling, cursor kept.
             EXPECT_TRUE(video(r.final) == video(p));
             EXPECT_EQ(r.final.row, 5);
             EXPECT_EQ(r.final.col, 0);
             expect_files(r, {{"C:\\KEP.SCN", three}});
         }});

    // @ATTR:9E puts attribute 9Eh under the cursor; the help text takes it with bit 7 cleared: 9Eh
    // & 7Fh = 1Eh.
    v.push_back({"TextAttributeFromUnderCursorWithoutBlink",
                 run_with({file("C:\\KEP.SCN", three)}, keys({"@ATTR:9E", kEsc})), [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 1u);
                     for (int row = 0; row < 5; row++)
                         EXPECT_EQ(r.shots[0].attr(row, 3), 0x1E) << row;
                 }});

    v.push_back({"HelpTextScrollsAtBottomRowInConsoleAttribute",
                 run_with({file("C:\\KEP.SCN", three)}, keys({"@LINES:23 @ATTR:9E", kSpace, kEsc})),
                 [=](const RunResult& r) {
                     // The help text starts on row 24 of a full screen: the
                     // last four line breaks each scroll the whole screen up,
                     // and every new bottom row is blank in the text
                     // attribute taken from under the cursor.
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 2u);
                     const Shot& p = r.shots[0];
                     EXPECT_EQ(p.text(0), padded("line 05"));
                     EXPECT_EQ(p.text(18), padded("line 23"));
                     expect_help(p, 19);
                     for (int i = 0; i < 5; i++)
                         for (int c = 0; c < (int)std::string(kHelp[i]).size(); c++)
                             ASSERT_EQ(p.attr(19 + i, c), 0x1E) << "help line " << i << " column " << c;
                     // The last line break leaves the bottom row blank, and the cursor waits at
                     // its start for the start key.
                     EXPECT_EQ(p.text(24), std::string(80, ' '));
                     for (int c = 0; c < 80; c++)
                         ASSERT_EQ(p.attr(24, c), 0x1E) << "bottom row column " << c;
                     EXPECT_EQ(p.row, 24);
                     EXPECT_EQ(p.col, 0);
                     EXPECT_TRUE(video(r.shots[1]) == s0);
                     // The exit's line break scrolls once more, its new bottom row again in 1Eh
                     // rather than 07h.
                     EXPECT_TRUE(video(r.final) == scrolled(s0, 0x1E));
                     expect_console_restored(r);
                 }});

    // Mode 13h at start is replaced by text mode 3 before the help text, which the prompt shot
    // shows.
    v.push_back({"GraphicsModeSwitchedToColourText", run_with({file("C:\\KEP.SCN", three)}, keys({"@MODE:13", kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 1u);
                     EXPECT_EQ(r.shots[0].mode, 3);
                     expect_help(r.shots[0]);
                 }});

    // Mode 1 is kept, so the shot reports mode 1 at the prompt.
    v.push_back({"TextModeLeftAsItIs", run_with({file("C:\\KEP.SCN", three)}, keys({"@MODE:01", kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 1u);
                     EXPECT_EQ(r.shots[0].mode, 1);
                 }});

    // The edges of the rule: 7 (monochrome text) stays, 4 (the first
    // graphics mode) is switched.
    v.push_back({"MonochromeTextModeLeftAsItIs", run_with({file("C:\\KEP.SCN", three)}, keys({"@MODE:07", kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 1u);
                     EXPECT_EQ(r.shots[0].mode, 7);
                 }});
    // Mode 4 is switched to mode 3 like 13h, and the help text is drawn in it.
    v.push_back({"FirstGraphicsModeSwitchedToColourText",
                 run_with({file("C:\\KEP.SCN", three)}, keys({"@MODE:04", kEsc})), [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 1u);
                     EXPECT_EQ(r.shots[0].mode, 3);
                     expect_help(r.shots[0]);
                 }});
}

// Opening the capture file.
void opening(std::vector<Scenario>& v, const Fixtures& fix) {
    const Bytes& three = fix.three;

    // Shared check for a refused open: exit code 0 after the start key, only the prompt shot, and
    // the message in the final screen.
    auto open_refused = [=](const RunResult& r, const std::string& message) {
        expect_ended(r, 0);
        ASSERT_EQ(r.shots.size(), 1u);
        expect_help(r.shots[0]);
        // The message under the help text, then RestoreConsole scrolled
        // everything up one row.
        for (int i = 1; i < 5; i++)
            EXPECT_EQ(r.final.text(i - 1), padded(kHelp[i]));
        EXPECT_EQ(r.final.text(4), padded(message));
        // Row 24 is the blank row added by the exit's scroll.
        EXPECT_EQ(r.final.text(24), std::string(80, ' '));
        expect_console_restored(r);
    };
    // Only OTHER.SCN exists, so the default name finds nothing and OTHER.SCN is left as it was.
    v.push_back({"MissingFile", run_with({file("C:\\OTHER.SCN", three)}, keys({kSpace})), [=](const RunResult& r) {
                     open_refused(r, kOpenFailed);
                     expect_files(r, {{"C:\\OTHER.SCN", three}});
                 }});
    {
        Scenario s{"ReadOnlyFile", run_with({file("C:\\KEP.SCN", three)}, keys({kSpace})),
                   [=](const RunResult& r) {
                       open_refused(r, kOpenFailed);
                       expect_files(r, {{"C:\\KEP.SCN", three}});
                   },
                   true};
        // read_only is set on the copy held in s after construction, since file() takes no such
        // flag; a read-only capture gets the same message as a missing one.
        s.setup.fixtures[0].read_only = true;
        v.push_back(s);
    }
    // The tail names KEP.SCN followed by 75 X's, 82 characters in all, and the open is refused.
    v.push_back({"NameLongerThanFileLayerRefused",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace}), " KEP.SCN" + std::string(75, 'X')),
                 [=](const RunResult& r) { open_refused(r, kOpenFailed); }});
    // Names that are no capture file: a device, a directory, a missing
    // drive or directory, wildcards. Each ends with one of the two
    // messages and exit code 0, never a hang or a crash.
    struct BadName {
        const char* name;
        const char* tail;
    };
    for (BadName b :
         {BadName{"Device", " NUL"}, BadName{"Directory", " SUB"}, BadName{"MissingDrive", " Q:\\KEP.SCN"},
          BadName{"MissingDirectory", " NONE\\KEP.SCN"}, BadName{"Wildcard", " *.SCN"}, BadName{"OnlyADrive", " C:"}}) {
        // C:\SUB exists in every run so the Directory case names a real directory; KEP.SCN stays
        // the only file and is untouched.
        v.push_back({std::string("BadName") + b.name,
                     run_with({file("C:\\KEP.SCN", three), directory("C:\\SUB")}, keys({kSpace}), b.tail),
                     [=](const RunResult& r) {
                         expect_ended(r, 0);
                         std::string line = r.final.text(4);
                         // Either message passes; what is fixed is exit code 0, the restored
                         // console and the untouched file.
                         EXPECT_TRUE(line == padded(kOpenFailed) || line == padded(kTooShort)) << line;
                         expect_console_restored(r);
                         expect_files(r, {{"C:\\KEP.SCN", three}});
                     }});
    }
    // One byte short of a screen: the short-file message, and the file is left as is.
    v.push_back({"FileOf3999BytesRefused", run_with({file("C:\\KEP.SCN", slice(three, 0, 3999))}, keys({kSpace})),
                 [=](const RunResult& r) {
                     open_refused(r, kTooShort);
                     expect_files(r, {{"C:\\KEP.SCN", slice(three, 0, 3999)}});
                 }});
    v.push_back({"EmptyFileRefused", run_with({file("C:\\KEP.SCN", {})}, keys({kSpace})),
                 [=](const RunResult& r) { open_refused(r, kTooShort); }});
}

// Paging.
void paging(std::vector<Scenario>& v, const Fixtures& fix) {
    const Bytes &three = fix.three, &s0 = fix.s0, &s1 = fix.s1, &s2 = fix.s2, &nine = fix.nine;

    // With one record, PgUp and PgDn both stay put: three loop reads, all on s0, then the exit
    // scroll.
    v.push_back({"OneScreenFilePagingDoesNothing",
                 run_with({file("C:\\KEP.SCN", s0)}, keys({kSpace, kPgUp, kPgDn, kEsc})), [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s0, s0});
                     EXPECT_TRUE(video(r.final) == scrolled(s0));
                     expect_console_restored(r);
                     expect_files(r, {{"C:\\KEP.SCN", s0}});
                 }});
    // Trace: s0 at the PgUp read (PgUp on the first screen stays), then s1, s2, and s2 again as
    // PgDn meets the end, then s1, s0, and s0 again as PgUp meets the start.
    v.push_back(
        {"PagingStopsAtBothEnds",
         run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgUp, kPgDn, kPgDn, kPgDn, kPgUp, kPgUp, kPgUp, kEsc})),
         [=](const RunResult& r) {
             expect_ended(r, 0);
             expect_screens(r, {s0, s0, s1, s2, s2, s1, s0, s0});
             expect_files(r, {{"C:\\KEP.SCN", three}});
         }});
    // "Does nothing" means no read: a redraw would meet the armed read
    // failure and end the program with error 5.
    for (const char* ks : {"PgUpOnFirst", "PgDnOnLast", "OrdinaryKey"}) {
        std::string name = ks;
        // Each script arms the read failure just before the key that must not read: PgUp on s0,
        // the third PgDn on s2, or X on s1.
        std::string script = name == "PgUpOnFirst"  ? keys({kSpace, " FAIL:3F:5", kPgUp, kEsc})
                             : name == "PgDnOnLast" ? keys({kSpace, kPgDn, kPgDn, " FAIL:3F:5", kPgDn, kEsc})
                                                    : keys({kSpace, kPgDn, " FAIL:3F:5", kX, kEsc});
        // Exit code 0 with a restored console shows the armed failure never fired.
        v.push_back({"NothingReadAt" + name, run_with({file("C:\\KEP.SCN", three)}, script), [=](const RunResult& r) {
                         expect_ended(r, 0);
                         expect_console_restored(r);
                     }});
    }
    // PgDn reaches the 1000-byte third record; the further PgDn stays there.
    v.push_back({"ShortLastRecordShowsOverPreviousScreen",
                 run_with({file("C:\\KEP.SCN", nine)}, keys({kSpace, kPgDn, kPgDn, kPgDn, kPgUp, kPgUp, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     // The short read fills only the first 1000 bytes of the buffer, which still
                     // holds s1 from the previous read. The positions below fit PgUp stepping back
                     // 8000 bytes from where the last read ended: 9000 − 8000 = 1000, then 5000 −
                     // 8000 < 0, so 0.
                     Bytes overlay = cat(slice(nine, 8000, 1000), slice(s1, 1000, 3000));
                     // PgUp from the short record goes to 1000; PgUp from
                     // there would go before the start and stops at 0.
                     expect_screens(r, {s0, s1, overlay, overlay, slice(nine, 1000, 4000), s0});
                 }});
    // A 4001-byte file: PgDn from s0 stays on s0, so the single byte after the first screen is not
    // paged to.
    v.push_back({"OneByteAfterLastScreenIsNotAScreen",
                 run_with({file("C:\\KEP.SCN", slice(three, 0, 4001))}, keys({kSpace, kPgDn, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s0});
                 }});
    // PgDn at the prompt serves as the start key like any other key but Esc.
    v.push_back({"ExtendedKeyAtPromptGivesItsScanCodeAsOrdinaryKey",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kPgDn, kPgDn, kEsc})), [=](const RunResult& r) {
                     expect_ended(r, 0);
                     // The pending scan code 51h ('Q') is the first key of the
                     // loop and does nothing; the next PgDn pages.
                     expect_screens(r, {s0, s1});
                 }});
    // Neither X nor the 0D0D key changes the screen: s0, s0, s1, s1, s1, s2, s2.
    v.push_back({"OrdinaryKeysDoNothing",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kX, kPgDn, kX, " 0D0D", kPgDn, kX, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s0, s1, s1, s1, s2, s2});
                 }});
    // Del on s0 shows s1, which is now first; X keeps it; PgDn gives s2; PgUp gives s1 back; X
    // keeps it.
    v.push_back({"OrdinaryKeyAfterDelOrPgUpDoesNothing",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kDel, kX, kPgDn, kPgUp, kX, kEsc})),
                 [=](const RunResult& r) {
                     // A redraw on the X would read on and show the old third
                     // screen both times.
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1, s1, s2, s1, s1});
                     // Deleting the first record leaves the other two in order.
                     expect_files(r, {{"C:\\KEP.SCN", cat(s1, s2)}});
                 }});
    v.push_back(
        {"KeyWithoutCharacterOrScanCode",
         run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, " 0000", kPgDn, kPgDn, " 0000", " 0000", kPgUp, kEsc})),
         [=](const RunResult& r) {
             // A 0000 key reads as an extended key whose scan code is
             // the first byte of the next key: PgDn's 0, which leaves
             // its scan code to be read as an ordinary key ('Q'). The
             // next PgDn pages; 0000 0000 is one key that does nothing.
             expect_ended(r, 0);
             expect_screens(r, {s0, s0, s0, s1, s1, s1, s0});
         }});
    // Blanks and a tab before the first word are skipped and only that word is used, so OTHER.SCN,
    // holding screens 5 and 6, is viewed instead of KEP.SCN.
    v.push_back({"FirstArgumentOnlyLeadingBlanksSkipped",
                 run_with({file("C:\\KEP.SCN", three), file("C:\\OTHER.SCN", test_screens(2, 5))},
                          keys({kSpace, kPgDn, kEsc}), "   \tOTHER.SCN KEP.SCN"),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {test_screen(5), test_screen(6)});
                 }});
}

// The exit routine.
void exit_routine(std::vector<Scenario>& v, const Fixtures& fix) {
    const Bytes &three = fix.three, &s0 = fix.s0;

    v.push_back({"CursorShapeRestoredWhateverItWas",
                 run_with({file("C:\\KEP.SCN", three)}, keys({"@CURSOR:000F", kSpace, kEsc})), [=](const RunResult& r) {
                     expect_ended(r, 0);
                     EXPECT_EQ(r.shots[0].cursor_start, 0);
                     expect_screens(r, {s0});
                     EXPECT_TRUE(video(r.final) == scrolled(s0));
                     expect_console_restored(r);
                 }});
    // @FONT8 gives more than 25 rows; with rows below row 24 free, the exit's line break only
    // moves the cursor to row 24, so s0 is not scrolled.
    v.push_back({"TallScreenRestoreDoesNotScroll",
                 run_with({file("C:\\KEP.SCN", three)}, keys({"@FONT8", kSpace, kEsc})), [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_GT(r.final.last_row, 24);
                     EXPECT_TRUE(video(r.final) == s0);
                     EXPECT_EQ(r.final.row, 24);
                     EXPECT_EQ(r.final.col, 0);
                 }});
    // Bits 0 and 1 of port 61h gate the PC speaker; @SPEAKER sets both, and they are clear by the
    // first loop read, after the start key.
    v.push_back({"SpeakerSilencedAtStartKey", run_with({file("C:\\KEP.SCN", three)}, keys({"@SPEAKER", kSpace, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     ASSERT_EQ(r.shots.size(), 2u);
                     EXPECT_EQ(r.shots[0].port61 & 3, 3);
                     EXPECT_EQ(r.shots[1].port61 & 3, 0);
                 }});
}

// Ctrl-Break.
void ctrl_break(std::vector<Scenario>& v, const Fixtures& fix) {
    const Bytes &three = fix.three, &s0 = fix.s0, &s1 = fix.s1, &s2 = fix.s2;

    // Break at the prompt: code 255, "^C" echoed on row 5 under the help text, and no scroll, as
    // at Esc on the prompt.
    v.push_back(
        {"CtrlBreakAtPrompt", run_with({file("C:\\KEP.SCN", three)}, keys({" BREAK"})), [=](const RunResult& r) {
             expect_ended(r, 255);
             expect_help(r.final);
             EXPECT_EQ(r.final.text(5), padded("^C"));
             EXPECT_EQ(r.final.row, 6);
             EXPECT_EQ(r.final.col, 0);
         }});
    v.push_back({"CtrlBreakWhileViewing", run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, " BREAK"})),
                 [=](const RunResult& r) {
                     expect_ended(r, 255);
                     // "^C" at the (hidden) cursor, row 6, then RestoreConsole.
                     Bytes shown = s1;
                     // Row 5 begins at byte 160·5 = 800; '^' and 'C' take two cells, each a
                     // character then attribute 07h.
                     shown[160 * 5] = '^';
                     shown[160 * 5 + 1] = 0x07;
                     shown[160 * 5 + 2] = 'C';
                     shown[160 * 5 + 3] = 0x07;
                     EXPECT_TRUE(video(r.final) == scrolled(shown));
                     expect_console_restored(r);
                     expect_files(r, {{"C:\\KEP.SCN", three}});
                 }});

    v.push_back({"CtrlBreakNoticedAtConsoleOutput",
                 run_with({file("C:\\OTHER.SCN", three)}, keys({" BREAKAT:3D", kSpace})), [=](const RunResult& r) {
                     // Break during the failing open: the message that
                     // follows is where it is noticed, and "^C" takes its place.
                     expect_ended(r, 255);
                     // "^C" stands on row 4 where the open-failure message would have been
                     // scrolled to.
                     EXPECT_EQ(r.final.text(4), padded("^C"));
                     expect_console_restored(r);
                 }});
    v.push_back({"CtrlBreakDuringDeletionLeavesNoPartialFile",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, " BREAKAT:40", kDel, kEsc})),
                 [=](const RunResult& r) {
                     // Noticed only at the next key read, before it asks for
                     // a key, after the deletion is complete and the next
                     // screen shown.
                     expect_ended(r, 255);
                     expect_screens(r, {s0, s1});
                     // After deleting s1 the file is s0 then s2, and s2 is the screen shown when
                     // the break is noticed, so "^C" lands on it.
                     Bytes shown = s2;
                     shown[160 * 5] = '^';
                     shown[160 * 5 + 1] = 0x07;
                     shown[160 * 5 + 2] = 'C';
                     shown[160 * 5 + 3] = 0x07;
                     EXPECT_TRUE(video(r.final) == scrolled(shown));
                     expect_files(r, {{"C:\\KEP.SCN", cat(s0, s2)}});
                 }});

    // A Ctrl-C that DOS finds as a call of the deletion begins (BREAK ON).
    // Before the erase it ends the viewer at once, the file untouched;
    // from the erase on it waits until the rename has been tried, so the
    // file is never left only under "kep.$$$".
    struct CtrlCCase {
        const char* name;
        const char* at;
        std::map<std::string, Bytes> files;
    };
    for (const CtrlCCase& c : {
             // The hex numbers are the DOS functions at which the Ctrl-C is found: create 3Ch,
             // erase 41h, rename 56h.
             CtrlCCase{"CtrlCAtCreatingTheCopyEndsAtOnce", " CTRLCAT:3C", {{"C:\\KEP.SCN", three}}},
             CtrlCCase{"CtrlCAtTheEraseWaitsForTheRename", " CTRLCAT:41", {{"C:\\KEP.SCN", cat(s0, s2)}}},
             CtrlCCase{"CtrlCAtTheRenameWaitsForIt", " CTRLCAT:56", {{"C:\\KEP.SCN", cat(s0, s2)}}},
         }) {
        // No key follows Del: each case ends with code 255 inside the deletion, s1 still on screen
        // and no "^C" drawn on it.
        v.push_back({c.name, run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, c.at, kDel})),
                     [=](const RunResult& r) {
                         expect_ended(r, 255);
                         expect_screens(r, {s0, s1});
                         EXPECT_TRUE(video(r.final) == scrolled(s1));
                         expect_console_restored(r);
                         expect_files(r, c.files);
                     }});
    }
}

// Run-time errors.
void run_time_errors(std::vector<Scenario>& v, const Fixtures& fix) {
    const Bytes &three = fix.three, &s0 = fix.s0;

    // FAIL:42:6 makes the seek for the PgDn fail with error 6, so the program ends with code 6 and
    // s0 still on screen.
    v.push_back({"FailedGuardedOperationEndsWithItsErrorNumber",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, " FAIL:42:6", kPgDn})), [=](const RunResult& r) {
                     expect_ended(r, 6);
                     // RestoreConsole ran before the report, which DOS
                     // writes at the cursor.
                     EXPECT_EQ(r.final.text(23).substr(0, 21), "Runtime error 6 at 00");
                     EXPECT_EQ(r.final.cursor_start, 6);
                     expect_files(r, {{"C:\\KEP.SCN", three}});
                     // The report names the code address as SSSS:OOOO.
                     std::string report = r.final.text(23).substr(0, 29);
                     // "Runtime error 6 at " is 19 characters, plus four hex digits, a colon, four
                     // more and a period, making the 29 taken.
                     EXPECT_TRUE(std::regex_match(report, std::regex("Runtime error 6 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
                         << report;
                     // RestoreConsole ran once: the screen moved up exactly one row.
                     Bytes once = scrolled(s0);
                     // Only rows 0 to 22 are compared, because row 23 holds the report.
                     for (int row = 0; row < 23; row++)
                         EXPECT_TRUE(std::equal(once.begin() + 160 * row, once.begin() + 160 * (row + 1),
                                                r.final.video.begin() + 160 * row))
                             << "row " << row;
                 }});

    v.push_back({"CriticalErrorEndsWith150PlusDeviceCode",
                 run_with({file("C:\\KEP.SCN", three)}, keys({" CRIT:3F:2", kSpace})), [=](const RunResult& r) {
                     // "Drive not ready" (2) failed by the runtime's handler
                     // on the first screen read: error 152.
                     expect_ended(r, 152);
                     // The report follows the same form as above, here for error 152.
                     EXPECT_EQ(r.final.text(23).substr(0, 21), "Runtime error 152 at ");
                     EXPECT_EQ(r.final.cursor_start, 6);
                     expect_files(r, {{"C:\\KEP.SCN", three}});
                 }});
}

// Deleting.
void deleting(std::vector<Scenario>& v, const Fixtures& fix) {
    const Bytes &three = fix.three, &s0 = fix.s0, &s1 = fix.s1, &s2 = fix.s2, &nine = fix.nine;

    // Del on s0 shows s1, now the first record, so the PgUp stays on it.
    v.push_back({"DeleteFirstOfThree", run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kDel, kPgUp, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1, s1});
                     expect_files(r, {{"C:\\KEP.SCN", cat(s1, s2)}});
                 }});
    // Del on s1 shows s2, which takes its place, and PgUp goes back to s0.
    v.push_back({"DeleteMiddleOfThree",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, kDel, kPgUp, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1, s2, s0});
                     expect_files(r, {{"C:\\KEP.SCN", cat(s0, s2)}});
                 }});
    // Deleting the last shows the one before it, which is now last, so the PgDn stays on s1.
    v.push_back({"DeleteLastOfThree",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, kPgDn, kDel, kPgDn, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1, s2, s1, s1});
                     expect_files(r, {{"C:\\KEP.SCN", cat(s0, s1)}});
                 }});
    // With nothing left, each further Del, PgUp, PgDn and X keeps the blank screen, and the file
    // stays at zero bytes.
    v.push_back({"DeleteOnlyScreenLeavesEmptyFileAndBlankScreen",
                 run_with({file("C:\\KEP.SCN", s0)}, keys({kSpace, kDel, kDel, kPgUp, kPgDn, kX})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     Bytes blank = blank_screen();
                     expect_screens(r, {s0, blank, blank, blank, blank, blank});
                     EXPECT_TRUE(video(r.final) == scrolled(blank));
                     expect_files(r, {{"C:\\KEP.SCN", {}}});
                 }});
    // A leftover KEP.$$$ of 123 bytes does not stop the deletion, and it is gone afterwards, since
    // expect_files allows only KEP.SCN.
    v.push_back({"OldTempFileOverwritten",
                 run_with({file("C:\\KEP.SCN", three), file("C:\\KEP.$$$", Bytes(123, 0x55))},
                          keys({kSpace, kPgDn, kDel, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1, s2});
                     expect_files(r, {{"C:\\KEP.SCN", cat(s0, s2)}});
                 }});
    {
        // Positions past 64 KiB: page to record 18 of 20 and delete it.
        Bytes twenty = test_screens(20);
        // 20 records span 80000 bytes; record 18 starts at 72000, past 65535, so positions held in
        // 16 bits would land on the wrong record.
        std::string ks = kSpace;
        std::vector<Bytes> shown;
        // Each of the 18 PgDn reads shows the screen before that key: s0 to s17.
        for (int k = 0; k < 18; k++) {
            ks += kPgDn;
            shown.push_back(test_screen(k));
        }
        // s18 is on screen at the Del's key read.
        ks += kDel;
        shown.push_back(test_screen(18));
        // After the Del, s19 moves into place and is shown at this PgDn's read.
        ks += kPgDn;
        shown.push_back(test_screen(19));
        // s19 is now last, so the PgDn stays and s19 shows again at the PgUp read; that PgUp then
        // shows s17, the record before the deleted one.
        ks += kPgUp;
        shown.push_back(test_screen(19));
        shown.push_back(test_screen(17));
        // 76000 bytes: records 0 to 17, then record 19.
        Bytes after = cat(slice(twenty, 0, 18 * 4000), test_screen(19));
        // shown has one more entry than the keys after Space; the last is the screen shown after
        // the final PgUp.
        v.push_back({"LargeFilePositionsPast64K", run_with({file("C:\\KEP.SCN", twenty)}, ks), [=](const RunResult& r) {
                         expect_ended(r, 0);
                         expect_screens(r, shown);
                         expect_files(r, {{"C:\\KEP.SCN", after}});
                     }});
    }
    // The temporary file must go beside the capture on D:\SHOTS; only A.SCN may remain, with the
    // middle record gone.
    v.push_back({"DeleteInOtherDirectoryOfOtherDrive",
                 run_with({file("D:\\SHOTS\\A.SCN", three)}, keys({kSpace, kPgDn, kDel, kEsc}), " D:\\SHOTS\\A.SCN"),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1, s2});
                     expect_files(r, {{"D:\\SHOTS\\A.SCN", cat(s0, s2)}});
                 }});
    // A relative name under the current drive: the result stays in C:\SUB as A.SCN.
    v.push_back({"DeleteInSubdirectory",
                 run_with({file("C:\\SUB\\A.SCN", three)}, keys({kSpace, kDel, kEsc}), " SUB\\A.SCN"),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     expect_screens(r, {s0, s1});
                     expect_files(r, {{"C:\\SUB\\A.SCN", cat(s1, s2)}});
                 }});
    // "kep.$$$" beside the capture file however its place is written: a
    // drive with no directory, or forward slashes.
    for (const char* tail : {" D:A.SCN", " SUB/A.SCN"}) {
        // tail[2] tells the two apart: ':' in " D:A.SCN", 'U' in " SUB/A.SCN".
        std::string where = tail[2] == ':' ? "D:\\A.SCN" : "C:\\SUB\\A.SCN";
        v.push_back({std::string("DeleteBy") + (tail[2] == ':' ? "DriveRelativeName" : "NameWithSlash"),
                     run_with({file(where, three), directory("C:\\SUB")}, keys({kSpace, kPgDn, kDel, kEsc}), tail),
                     [=](const RunResult& r) {
                         expect_ended(r, 0);
                         expect_screens(r, {s0, s1, s2});
                         expect_files(r, {{where, cat(s0, s2)}});
                     }});
    }
    v.push_back({"DeleteDownToNothingFromOneWholeAndOneShortRecord",
                 run_with({file("C:\\KEP.SCN", slice(three, 0, 4001))}, keys({kSpace, kDel, kDel, kPgUp, kEsc})),
                 [=](const RunResult& r) {
                     // The first Del leaves the lone byte of the short record,
                     // shown over what the copy last read; the second removes
                     // that record too.
                     expect_ended(r, 0);
                     // The copy's buffer last held s0, and the one-byte read replaces only its
                     // first byte with byte 4000 of the original file.
                     Bytes lone = s0;
                     lone[0] = three[4000];
                     expect_screens(r, {s0, lone, blank_screen(), blank_screen()});
                     expect_files(r, {{"C:\\KEP.SCN", {}}});
                 }});
    // Del on the overlay removes exactly the final 1000 bytes and then shows s1; the file is cut
    // to 8000 bytes.
    v.push_back({"DeleteShortLastRecordRemovesExactlyIt",
                 run_with({file("C:\\KEP.SCN", nine)}, keys({kSpace, kPgDn, kPgDn, kDel, kPgDn, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     Bytes overlay = cat(slice(nine, 8000, 1000), slice(s1, 1000, 3000));
                     expect_screens(r, {s0, s1, overlay, s1, s1});
                     expect_files(r, {{"C:\\KEP.SCN", slice(nine, 0, 8000)}});
                 }});
    // PgUp from the short record goes to position 1000, a screen spanning records one and two; Del
    // there leaves file and screen unchanged, and the next PgUp still reaches 0.
    v.push_back({"DeleteOfScreenStraddlingTwoRecordsRemovesNothing",
                 run_with({file("C:\\KEP.SCN", nine)}, keys({kSpace, kPgDn, kPgDn, kPgUp, kDel, kPgUp, kEsc})),
                 [=](const RunResult& r) {
                     expect_ended(r, 0);
                     Bytes overlay = cat(slice(nine, 8000, 1000), slice(s1, 1000, 3000));
                     Bytes straddle = slice(nine, 1000, 4000);
                     expect_screens(r, {s0, s1, overlay, straddle, straddle, s0});
                     expect_files(r, {{"C:\\KEP.SCN", nine}});
                 }});

    // A deletion that cannot be completed leaves the file, the screen and
    // the position as they were: after the refused Del, PgDn and PgUp page
    // from the same screen.
    auto refused = [=](std::map<std::string, Bytes> after) {
        // Reads: s0 at PgDn, s1 at Del, s1 again at PgDn because the refused Del changed nothing,
        // s2 at PgUp, s1 at Esc.
        return [=](const RunResult& r) {
            expect_ended(r, 0);
            expect_screens(r, {s0, s1, s1, s2, s1});
            expect_files(r, after);
        };
    };
    struct Refusal {
        const char* name;
        const char* fault;
    };
    // Each fault is armed just before Del, one per step of the deletion: the source open, the temp
    // create, the copy's read and write, a short write of a full disk, a critical error on the
    // copy's write, and the erase. The critical error is refused here with exit code 0, unlike the
    // 152 ending on a screen read.
    for (Refusal f : {Refusal{"SourceOpenFails", " FAIL:3D:4"}, Refusal{"TempCreateFails", " FAIL:3C:5"},
                      Refusal{"CopyReadFails", " FAIL:3F:5"}, Refusal{"CopyWriteFails", " FAIL:40:5"},
                      Refusal{"DiskFullShortWrite", " SHORT"}, Refusal{"CopyWriteCriticalError", " CRIT:40:2"},
                      Refusal{"EraseRefused", " FAIL:41:5"}}) {
        v.push_back({std::string("DeletionRefusedWhen") + f.name,
                     run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, f.fault, kDel, kPgDn, kPgUp, kEsc})),
                     refused({{"C:\\KEP.SCN", three}})});
    }
    // A directory already holds the temporary name, so the copy cannot be created and nothing
    // changes.
    v.push_back({"DeletionRefusedWhenTempNameIsADirectory",
                 run_with({file("C:\\KEP.SCN", three), directory("C:\\KEP.$$$")},
                          keys({kSpace, kPgDn, kDel, kPgDn, kPgUp, kEsc})),
                 refused({{"C:\\KEP.SCN", three}})});
    // The capture sits in an undeletable directory, so the erase fails and the original file
    // stays.
    v.push_back({"DeletionRefusedWhenFileCannotBeErased",
                 run_with({directory("C:\\LOCKED", true), file("C:\\LOCKED\\KEP.SCN", three)},
                          keys({kSpace, kPgDn, kDel, kPgDn, kPgUp, kEsc}), " LOCKED\\KEP.SCN"),
                 refused({{"C:\\LOCKED\\KEP.SCN", three}}), true});
    // Both names open C:\KEP.$$$, the second despite its extra extension character, as the screens
    // show; viewing the temporary file itself, Del is refused.
    for (const char* name : {" kep.$$$", " C:\\KEP.$$$X"}) {
        v.push_back({std::string("DeletionRefusedWhenViewingTheTempFile") + (name[1] == 'k' ? "" : "ByLongName"),
                     run_with({file("C:\\KEP.$$$", three)}, keys({kSpace, kPgDn, kDel, kPgDn, kPgUp, kEsc}), name),
                     refused({{"C:\\KEP.$$$", three}})});
    }
    v.push_back({"RenameFailureKeepsScreensInTempFile",
                 run_with({file("C:\\KEP.SCN", three)}, keys({kSpace, kPgDn, " FAIL:56:5", kDel})),
                 [=](const RunResult& r) {
                     // The erased file's screens are all in "kep.$$$"; the
                     // viewer cannot reopen its file and ends with 103.
                     expect_ended(r, 103);
                     // Only the temporary file remains, holding the two surviving screens.
                     expect_files(r, {{"C:\\KEP.$$$", cat(s0, s2)}});
                     EXPECT_EQ(r.final.text(23).substr(0, 21), "Runtime error 103 at ");
                 }});
}

}  // namespace

// The builders run in a fixed order, so the scenarios keep the order of the sections.
std::vector<Scenario> viewer_scenarios() {
    // Built once for all builders; the checks hold copies of what they use, so this local can go
    // when the function returns.
    const Fixtures fix;
    std::vector<Scenario> v;
    for (auto add : {help_text_and_start_key, opening, paging, exit_routine, ctrl_break, run_time_errors, deleting})
        add(v, fix);
    return v;
}

// Scenarios for RTCHECK.EXE, run with standard output captured and judged by its text and exit
// code.
std::vector<Scenario> runtime_scenarios() {
    std::vector<Scenario> v;
    // One screen in KEP.SCN and an empty key script; the check reads only the output and the file.
    RunSetup s = run_with({file("C:\\KEP.SCN", test_screen(0))}, "");
    s.program = "RTCHECK.EXE";
    s.capture_stdout = true;
    v.push_back({"FileLayer", s, [](const RunResult& r) {
                     // RTCHECK ends with runtime error 103 after printing "done 0" and no "FAIL".
                     expect_ended(r, 103);
                     EXPECT_EQ(r.stdout_text.find("FAIL"), std::string::npos) << r.stdout_text;
                     EXPECT_NE(r.stdout_text.find("done 0\r\n"), std::string::npos) << r.stdout_text;
                     size_t report = r.stdout_text.find("Runtime error 103 at ");
                     ASSERT_NE(report, std::string::npos) << r.stdout_text;
                     // The first CRLF after the report is the last two bytes of output, so the
                     // report is the final line.
                     EXPECT_EQ(r.stdout_text.find("\r\n", report), r.stdout_text.size() - 2);
                     expect_files(r, {{"C:\\KEP.SCN", test_screen(0)}});
                 }});

    // Further checks in RTCHECK, each reporting "done 0" when all passed.
    struct Checks {
        const char* name;
        const char* tail;
    };
    // Each tail selects one group of checks; all must end with code 0, "done 0" and no "FAIL".
    for (Checks c : {Checks{"StartupVectorsRecordedAndRestored", " VECTORS"},
                     Checks{"ConsoleScreenSizeAndCursorBounds", " CONSOLE"}, Checks{"CommandTailArguments", " ARGS"}}) {
        // No files and no keys: only the tail decides what RTCHECK checks.
        RunSetup checks = run_with({}, "");
        checks.program = "RTCHECK.EXE";
        checks.tail = c.tail;
        checks.capture_stdout = true;
        v.push_back({c.name, checks, [](const RunResult& r) {
                         expect_ended(r, 0);
                         EXPECT_EQ(r.stdout_text.find("FAIL"), std::string::npos) << r.stdout_text;
                         EXPECT_NE(r.stdout_text.find("done 0\r\n"), std::string::npos) << r.stdout_text;
                     }});
    }

    // Every end runs the exit routine exactly once, also an end that comes
    // while it runs.
    struct End {
        const char* how;
        int code;
        const char* report;  // what follows the exit routine's line
    };
    // HALT ends with 7, CTRLC and NESTED with 255, all without a report; DIVIDE ends with 200 and
    // its runtime error line.
    for (End e : {End{"HALT", 7, ""}, End{"CTRLC", 255, ""},
                  End{"DIVIDE", 200, "Runtime error 200 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"}, End{"NESTED", 255, ""}}) {
        RunSetup end = run_with({}, "");
        end.program = "RTCHECK.EXE";
        end.tail = std::string(" ") + e.how;
        end.capture_stdout = true;
        v.push_back(
            {std::string("ExitRoutineOnceAt") + e.how, end, [=](const RunResult& r) {
                 expect_ended(r, e.code);
                 // regex_match must cover the whole output, so exactly one "exit routine" line
                 // followed only by the expected report passes.
                 EXPECT_TRUE(std::regex_match(r.stdout_text, std::regex(std::string("exit routine\r\n") + e.report)))
                     << r.stdout_text;
             }});
    }
    return v;
}

}  // namespace viewer_test
