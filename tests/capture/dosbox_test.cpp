// KEPCAP in headless DOSBox, on its own DOS: installed once per session,
// CAPDRAW draws known screens and presses PrtSc, the capture file's bytes
// are those screens, and KEPVIEW shows them.
#include <gtest/gtest.h>

#include "tests/capture/pattern.h"
#include "tests/dosbox/dosbox_session.h"
#include "tests/dosbox/launch.h"

#ifndef KEPCAP_EXE
#error "KEPCAP_EXE, CAPDRAW_EXE, KEPVIEW_EXE and KEYFEED_EXE must name the executables"
#endif

namespace {

using namespace dosbox_test;

Bytes screens(std::initializer_list<unsigned> numbers) {
    Bytes b;
    for (unsigned n : numbers)
        for (unsigned i = 0; i < 4000; i++)
            b.push_back(capture_pattern_byte(n, i));
    return b;
}

// Which test screens a capture file holds, for readable failures: "0 2",
// or "?" for a record that is none of them, "+n" for a short tail.
std::string records(const Bytes* file) {
    if (!file)
        return "no file";
    std::string s;
    size_t at = 0;
    for (; at + 4000 <= file->size(); at += 4000) {
        std::string which = "?";
        for (unsigned n = 0; n < 16; n++)
            if (std::equal(file->begin() + (long)at, file->begin() + (long)at + 4000, screens({n}).begin()))
                which = std::to_string(n);
        s += (s.empty() ? "" : " ") + which;
    }
    if (at < file->size())
        s += " +" + std::to_string(file->size() - at);
    return s;
}

SessionResult run(const std::vector<Fixture>& fixtures, const std::vector<Step>& steps) {
    Session session;
    session.programs = {{"KEPCAP", KEPCAP_EXE}, {"CAPDRAW", CAPDRAW_EXE}, {"KEPVIEW", KEPVIEW_EXE}};
    session.keyfeed = KEYFEED_EXE;
    session.fixtures = fixtures;
    session.steps = steps;
    return run_session(session);
}

Fixture directory(const std::string& path) {
    Fixture f;
    f.path = path;
    f.directory = true;
    return f;
}

class Dosbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dosbox_test::dosbox_available())
            GTEST_SKIP() << "dosbox is not installed";
    }
};

// The whole circle: installed from another directory under a relative name,
// screens captured from two drives land in the one file, in order, byte for
// byte; KEPVIEW pages through them; a second KEPCAP is refused and names
// the file; /U removes it, and a second /U finds nothing.
TEST_F(Dosbox, CapturesLandInOneFileAndKepviewShowsThem) {
    SessionResult r =
        run({directory("C:\\WORK"), directory("C:\\SHOTS")}, {
                                                                 typed("CD \\WORK"),
                                                                 {"KEPCAP ..\\shots\\cap.scn"},
                                                                 typed("CD \\"),
                                                                 {"CAPDRAW M3 D0 P D1 P"},
                                                                 typed("D:"),
                                                                 {"CAPDRAW D2 P"},
                                                                 typed("C:"),
                                                                 {"KEPCAP other.scn"},
                                                                 {"KEPVIEW C:\\SHOTS\\CAP.SCN", "1C0D 5100 5100 011B"},
                                                                 {"KEPCAP /U"},
                                                                 {"KEPCAP /u"},
                                                             });
    ASSERT_EQ(r.steps.size(), 11u) << r.log;
    EXPECT_EQ(r.steps[1].out, "KEPCAP installed: PrtSc appends the screen to C:\\SHOTS\\CAP.SCN\r\n") << r.log;
    EXPECT_EQ(r.steps[1].exit_code, 0);
    EXPECT_EQ(r.steps[3].exit_code, 0);
    EXPECT_EQ(r.steps[5].exit_code, 0);
    EXPECT_EQ(r.steps[7].out, "KEPCAP is already resident, capturing to C:\\SHOTS\\CAP.SCN\r\n");
    EXPECT_EQ(r.steps[7].exit_code, 1);
    EXPECT_EQ(r.steps[9].out, "KEPCAP removed\r\n");
    EXPECT_EQ(r.steps[9].exit_code, 0);
    EXPECT_EQ(r.steps[10].out, "KEPCAP is not resident\r\n");
    EXPECT_EQ(r.steps[10].exit_code, 1);

    const Bytes* cap = r.file("C:\\SHOTS\\CAP.SCN");
    EXPECT_EQ(records(cap), "0 1 2");
    EXPECT_TRUE(cap && *cap == screens({0, 1, 2}));
    EXPECT_FALSE(r.file("C:\\OTHER.SCN")) << "the refused second copy must create nothing";

    const StepOutcome& view = r.steps[8];
    EXPECT_EQ(view.exit_code, 0);
    ASSERT_EQ(view.shots.size(), 4u) << "the help text, then three screens";
    for (unsigned n = 0; n < 3; n++) {
        const auto& video = view.shots[n + 1].video;
        EXPECT_TRUE(std::equal(video.begin(), video.end(), screens({n}).begin())) << "screen " << n;
    }
}

// The screen on display, mode by mode: each row presses PrtSc once and the
// file is copied after it, so each row's effect is seen on its own.
TEST_F(Dosbox, WhatEachVideoModeGives) {
    struct Case {
        const char* draw;  // CAPDRAW words
        const char* adds;  // test screens the row appends
    } cases[] = {
        {"M3 D0 P", "0"},        // colour text
        {"M7 D1 P", "1"},        // monochrome text, from B000h
        {"M2 D2 P", "2"},        // 80 x 25 text without colour burst
        {"M3 A1 D3 P A0", "3"},  // display page 1 on screen
        {"M13 P", ""},           // 320 x 200 graphics: nothing
        {"M12 P", ""},           // 640 x 480 graphics: nothing
        {"M1 D4 P", ""},         // 40-column text: nothing
        {"M3 F8 D5 P", ""},      // 80 x 50 text: nothing
        {"M3 D6 P", "6"},        // back to text after all of them
    };
    std::vector<Step> steps = {{"KEPCAP"}};
    for (size_t i = 0; i < std::size(cases); i++) {
        steps.push_back({std::string("CAPDRAW ") + cases[i].draw});
        steps.push_back(typed("COPY KEP.SCN R" + std::to_string(i) + ".SCN > NUL"));
    }
    steps.push_back({"KEPCAP /U"});
    SessionResult r = run({}, steps);
    ASSERT_EQ(r.steps.front().exit_code, 0) << r.steps.front().out << r.log;
    std::string expected;
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(r.steps[1 + 2 * i].exit_code, 0) << cases[i].draw;
        if (*cases[i].adds)
            expected += (expected.empty() ? "" : " ") + std::string(cases[i].adds);
        const Bytes* copy = r.file("C:\\R" + std::to_string(i) + ".SCN");
        EXPECT_EQ(copy ? records(copy) : std::string(), expected) << "after CAPDRAW " << cases[i].draw;
    }
    EXPECT_EQ(r.steps.back().exit_code, 0) << r.steps.back().out;
}

// The PrtSc key as the keyboard interrupt of an AT BIOS reports it to
// interrupt 15h (E0h 37h): taken from the BIOS and captured, the write left
// to the next timer tick, since it comes from inside the keyboard
// interrupt. Other codes, and 37h alone (the keypad's "*"), stay the
// BIOS's; after the removal the intercept is the BIOS's again.
TEST_F(Dosbox, PrtScKeyThroughTheKeyboardIntercept) {
    SessionResult r = run({}, {
                                  {"KEPCAP"},
                                  {"CAPDRAW M3 D0 JE0 J37 SKEP.SCN W3 SKEP.SCN"},
                                  {"CAPDRAW D1 J37 W3 JE0 J1C W3 SKEP.SCN"},
                                  {"KEPCAP /U"},
                                  {"CAPDRAW JE0 J37"},
                              });
    ASSERT_EQ(r.steps.size(), 5u);
    EXPECT_EQ(r.steps[1].out, "kept\r\ntaken\r\nnone\r\n4000\r\n") << r.log;
    EXPECT_EQ(r.steps[2].out, "kept\r\nkept\r\nkept\r\n4000\r\n");
    EXPECT_EQ(r.steps[3].out, "KEPCAP removed\r\n");
    EXPECT_EQ(r.steps[4].out, "kept\r\nkept\r\n");
    EXPECT_EQ(records(r.file("C:\\KEP.SCN")), "0");
}

// DOS busy at the key press: the screen waits in memory until DOS is free,
// a second PrtSc meanwhile is dropped, and the waiting one is written by
// the next timer tick after DOS is free, or from DOS's idle interrupt 28h
// (InDOS 1 there) when the critical-error flag is clear.
TEST_F(Dosbox, ScreensWaitWhileDosIsBusy) {
    struct Case {
        const char* draw;
        const char* file;  // test screens in the file afterwards
    } cases[] = {
        {"M3 D0 I+ P W3 D1 P I- W3 D2 P", "0 2"},  // inside a DOS call
        {"M3 D0 C+ P W3 D1 P C- W3 D2 P", "0 2"},  // inside a critical-error call
        {"M3 D0 I+ P Z D1 P Z I-", "0 1"},         // DOS idle writes each at once
        {"M3 D0 I+ C+ P Z D1 P C- Z I-", "0"},     // not idle while the flag is up
        {"M3 D0 I+ I+ P Z D1 P I- I- W3", "0"},    // InDOS 2 at interrupt 28h: busy
    };
    std::vector<Step> steps;
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string name = "B" + std::to_string(i) + ".SCN";
        steps.push_back({"KEPCAP " + name});
        steps.push_back({std::string("CAPDRAW ") + cases[i].draw});
        steps.push_back({"KEPCAP /U"});
    }
    SessionResult r = run({}, steps);
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(r.steps[3 * i].exit_code, 0) << r.steps[3 * i].out << r.log;
        EXPECT_EQ(r.steps[3 * i + 1].exit_code, 0) << cases[i].draw;
        EXPECT_EQ(r.steps[3 * i + 2].out, "KEPCAP removed\r\n") << cases[i].draw;
        EXPECT_EQ(records(r.file("C:\\B" + std::to_string(i) + ".SCN")), cases[i].file) << cases[i].draw;
    }
}

// A write that DOS cuts short or fails leaves the file as it was, a file
// the failed capture created is gone again, and the next PrtSc appends
// normally. KEYFEED arms the fault at CAPDRAW's key read (K), so it hits
// KEPCAP's own calls.
TEST_F(Dosbox, FailedWritesLeaveNoPartOfARecord) {
    struct Case {
        const char* fault;  // KEYFEED directive
        bool existing;      // the file holds screen 9 before
        const char* file;
    } cases[] = {
        {"SHORT", true, "9 1"},                                     // full disk: half the record taken
        {"FAIL:40:5", true, "9 1"},                                 // write refused
        {"CRIT:40:2", true, "9 1"},                                 // drive not ready: failed, never asked
        {"FAIL:3D:5", true, "9 1"},                                 // open refused
        {"SHORT", false, "1"},                                      // a new file: erased after the failure
        {"CRIT:40:2", false, "1"},  {"BREAKAT:40", true, "9 0 1"},  // Ctrl-Break during the write: ignored
    };
    std::vector<Fixture> fixtures;
    std::vector<Step> steps;
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string name = "F" + std::to_string(i) + ".SCN";
        if (cases[i].existing) {
            Fixture f;
            f.path = "C:\\" + name;
            f.bytes = screens({9});
            fixtures.push_back(f);
        }
        steps.push_back({"KEPCAP " + name});
        steps.push_back({"CAPDRAW M3 D0 K P D1 P", std::string(cases[i].fault) + " 1C0D"});
        steps.push_back({"KEPCAP /U"});
    }
    SessionResult r = run(fixtures, steps);
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(r.steps[3 * i].exit_code, 0) << r.steps[3 * i].out << r.log;
        EXPECT_EQ(r.steps[3 * i + 1].exit_code, 0) << cases[i].fault;
        EXPECT_EQ(r.steps[3 * i + 2].out, "KEPCAP removed\r\n") << cases[i].fault;
        EXPECT_EQ(records(r.file("C:\\F" + std::to_string(i) + ".SCN")), cases[i].file)
            << cases[i].fault << (cases[i].existing ? " on an existing file" : " on a new file");
    }
}

// Removal is refused while another program holds one of KEPCAP's vectors,
// and granted once it is given back.
TEST_F(Dosbox, RemovalOnlyWhileTheVectorsAreItsOwn) {
    SessionResult r = run({}, {
                                  {"KEPCAP"},
                                  {"CAPDRAW X05"},
                                  {"KEPCAP /U"},
                                  {"CAPDRAW X05"},
                                  {"KEPCAP /U"},
                                  {"CAPDRAW M3 D0 P"},
                              });
    ASSERT_EQ(r.steps.size(), 6u);
    EXPECT_EQ(r.steps[2].out, "KEPCAP cannot be removed: another program has taken over its interrupts since\r\n")
        << r.log;
    EXPECT_EQ(r.steps[2].exit_code, 1);
    EXPECT_EQ(r.steps[4].out, "KEPCAP removed\r\n");
    EXPECT_EQ(r.steps[4].exit_code, 0);
    EXPECT_EQ(records(r.file("C:\\KEP.SCN")), "no file") << "nothing captures after the removal";
}

// The command line and the checks made before staying resident: each
// refusal leaves nothing resident, so the last /U finds nothing.
TEST_F(Dosbox, CommandLineAndFileChecks) {
    const std::string usage = "KEPCAP [file]  stays resident: each PrtSc appends the screen to file\r\n"
                              "               (default KEP.SCN), one 4000-byte record per screen\r\n"
                              "KEPCAP /U      removes the resident KEPCAP\r\n";
    struct Case {
        const char* args;
        std::string out;
        int exit_code;
    } cases[] = {
        {"/?", usage, 0},
        {"/X", usage, 1},
        {"A.SCN B.SCN", usage, 1},
        {"/U A.SCN", usage, 1},
        {"/UU", usage, 1},
        {"*.SCN", "Invalid capture file name: *.SCN\r\n", 1},
        {"SUB\\", "Invalid capture file name: SUB\\\r\n", 1},
        {"..\\A.SCN", "Invalid capture file name: ..\\A.SCN\r\n", 1},
        {"Q:A.SCN", "Invalid capture file name: Q:A.SCN\r\n", 1},
        {"NODIR\\A.SCN", "Cannot write captures to C:\\NODIR\\A.SCN\r\n", 1},
        {"RO.SCN", "Cannot write captures to C:\\RO.SCN\r\n", 1},
        {"SUB", "Cannot write captures to C:\\SUB\r\n", 1},
        {"CON", "Cannot write captures to C:\\CON\r\n", 1},
        {"ODD.SCN", "C:\\ODD.SCN is not a capture file: its size is not a multiple of 4000\r\n", 1},
        {"/U", "KEPCAP is not resident\r\n", 1},
    };
    Fixture ro, odd;
    ro.path = "C:\\RO.SCN";
    ro.bytes = screens({1});
    ro.read_only = true;
    odd.path = "C:\\ODD.SCN";
    odd.bytes = Bytes(3999, 0x20);
    std::vector<Step> steps;
    for (const Case& c : cases)
        steps.push_back({std::string("KEPCAP ") + c.args});
    SessionResult r = run({ro, odd, directory("C:\\SUB")}, steps);
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(r.steps[i].out, cases[i].out) << "KEPCAP " << cases[i].args;
        EXPECT_EQ(r.steps[i].exit_code, cases[i].exit_code) << "KEPCAP " << cases[i].args;
    }
    EXPECT_EQ(r.files.size(), 2u) << "the checks leave no file behind";
}

}  // namespace
