// kepview: shows the screens of a capture file one at a time; PgUp and PgDn
// page, Del removes the screen on display from the file, Esc ends.
#include "rt/rt.h"
#include "rt/console.h"
#include "rt/pc.h"
#include "rt/ports.h"
#include "viewer/capture_file.h"
#include "viewer/screen.h"

uint8_t KeyChar;
uint8_t KeyScan;

static const uint8_t kEsc = 27;
static const uint8_t kScanDel = 83;
static const uint8_t kScanPgUp = 73;
static const uint8_t kScanPgDn = 81;

static const char kDefaultName[] = "kep.scn";

static const char *const kHelpText[] = {
    "This program views Screen captures made in Kep. ", "If no filename is used Kep.scn is assumed",
    "Only keys: Esc, PgUp, PgDn and Del to use.",       "Del removes current screen from file.",
    "Press Esc to Exit, or any other to start viewing",
};
// "File not found; this is only a demo" ('\x84' is a-umlaut in code page 437).
static const char kOpenFailed[] = " Kan inte hitta filen. Detta \x84r bara en demo.. ";
static const char kTooShort[] = "Sorry dude.. Error";

static void ReadKeyPair()
{
    KeyChar = console_read_key();
    if (KeyChar == 0)
        KeyScan = console_read_key();
}

static bool IsExtendedKey(uint8_t scan) { return KeyChar == 0 && KeyScan == scan; }

// The exit routine: the normal cursor back, and the last screen moved up a
// row so that the prompt that follows does not overwrite its bottom line.
static void RestoreConsole()
{
    ShowCursor();
    console_goto(1, 25);
    console_line_break();
    console_goto(1, console_row() - 1);
}

static void SpeakerOff() { outb(kSystemControlPort, inb(kSystemControlPort) & ~(kTimer2Gate | kSpeakerData)); }

static void ViewScreens()
{
    for (;;) {
        ReadScreen();
        ShowScreen();
        do {
            ShowNext = false;
            ReadKeyPair();
            UpdateScreenEnd();
            if (KeyChar == kEsc)
                return;
            if (IsExtendedKey(kScanDel) && ScreenEnd > 0) {
                DeleteCurrentScreen();
            } else if (IsExtendedKey(kScanPgUp) && ScreenEnd > video::kScreenBytes) {
                StepToPreviousScreen();
                ShowNext = true;
            } else if (IsExtendedKey(kScanPgDn) && ScreenEnd + 1 < CaptureSize) {
                ShowNext = true;
            }
        } while (!ShowNext);
    }
}

int main()
{
    console_start();
    if (rt_arg(0, ViewedName, kNameRoom) == 0) {
        for (unsigned i = 0; i < sizeof(kDefaultName); i++)
            ViewedName[i] = kDefaultName[i];
    }

    for (const char *line : kHelpText)
        console_write_line(line);
    if (console_read_key() == kEsc)
        return 0;

    rt_set_exit_routine(RestoreConsole);
    SpeakerOff();
    if (!OpenCaptureFile()) {
        console_write_line(kOpenFailed);
        return 0;
    }
    UpdateCaptureSize();
    if (CaptureSize < video::kScreenBytes) {
        console_write_line(kTooShort);
        return 0;
    }
    HideCursor();
    ViewScreens();
    CloseCaptureFile();
    ShowCursor();
    return 0;
}
