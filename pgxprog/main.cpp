// PGXPROG: reads, writes, verifies, erases and blank-checks 24Cxx serial
// EEPROMs and the PIC16F84A through the resident PGX21 driver.
//
//   PGXPROG device action [file]
//
// Exit codes: 0 done, 1 usage, 2 no driver, 3 the device does not answer
// (or only a smaller one), 4 verify or blank check failed, 5 a file
// problem, 255 stopped by Ctrl-C or Ctrl-Break (the runtime's code). A
// file is read and checked whole before the device is touched, and an
// EEPROM's every block is found answering before anything is written.
#include "pgxprog/chip.h"
#include "pgxprog/clock.h"
#include "pgxprog/files.h"
#include "pgxprog/i2c.h"
#include "pgxprog/link.h"
#include "pgxprog/out.h"
#include "rt/rt.h"

enum ExitCode : uint8_t {
    kExitOk = 0,
    kExitUsage = 1,
    kExitNoDriver = 2,
    kExitNoAnswer = 3,
    kExitMismatch = 4,
    kExitFile = 5,
};

enum Action : uint8_t { kRead, kWrite, kVerify, kErase, kBlank, kActionCount };
static const char *const kActionNames[kActionCount] = {"READ", "WRITE", "VERIFY", "ERASE", "BLANK"};

static const char *const kUsage[] = {
    "PGXPROG reads and programs chips through the PGX21 programmer driver.",
    "",
    "Usage: PGXPROG device action [file]",
    "  device  24C01, 24C02, 24C04, 24C08, 24C16, 16F84A",
    "          24C01A, 24C02A, 24C04A: Microchip's older parts, whose pages",
    "          are smaller (2, 2 and 8 bytes); plain names suit other makes",
    "  action  READ    device to file (the whole device)",
    "          WRITE   file to device, then verify",
    "          VERIFY  compare device with file",
    "          ERASE   EEPROM: every byte FFh; 16F84A: bulk erase",
    "          BLANK   check that the device is erased",
    "  file    Intel HEX; a name ending in .BIN is a raw EEPROM image",
    "          16F84A: program word n at 2n, ID at 4000h, configuration",
    "          at 400Eh, data EEPROM at 4200h (the 8-bit merged layout)",
    "",
    "Exit codes: 0 done, 1 usage, 2 no driver, 3 no answer from the device",
    "            (or a smaller chip), 4 verify or blank check failed, 5 file",
    "            problem, 255 stopped by Ctrl-C or Ctrl-Break",
};

static Image FileImage, DeviceCopy;

static char DeviceArg[16], ActionArg[16], FileName[80];

static void Usage()
{
    for (const char *s : kUsage)
        OutLine(s);
    static char help[16];
    if (LinkHelpFile(help)) {
        OutText("Driver help file: ");
        OutLine(help);
    }
}

static bool SameWord(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char c = *a >= 'a' && *a <= 'z' ? (char)(*a - 'a' + 'A') : *a;
        if (c != *b)
            return false;
    }
    return *a == *b;
}

static uint8_t UsageError(const char *what, const char *word)
{
    OutText(what);
    OutLine(word);
    OutLine("Type PGXPROG /? for help.");
    return kExitUsage;
}

// ---------------------------------------------------------------- session

static bool SessionOpen;
// The device being written or erased: a Ctrl-C now leaves it partly
// changed, and the exit routine says so.
static const Device *Changing;
static const char *ChangingHow;  // "written", "erased"

static const char *ProgressLabel = "";
static void ProgressWhat(const char *what) { ProgressLabel = what; }

void ProgressStep(uint32_t done, uint32_t total) { OutProgress(ProgressLabel, done, total); }

void ProgressVerifying() { ProgressWhat("Verifying"); }

// Leaves the chip as the driver's power-up leaves it: no programming
// voltage, DTR and RTS low. SCL goes low first so that DTR then falls
// while the clock is low (no START for an EEPROM).
static void EndSession()
{
    OutProgressDone();
    if (!SessionOpen)
        return;
    SessionOpen = false;
    SetPin(PinScl, 0);
    SetPin(PinVcc, 1);
    if (Changing) {
        OutText("Stopped: the ");
        OutText(Changing->name);
        OutText(" is partly ");
        OutText(ChangingHow);
        OutLine(".");
    }
}

// Power-up through the driver, then a check that the programmer's data
// line follows DTR: GETPIN(SDA) answers 0 when the driver's probe failed,
// or when something holds the line low.
static bool StartSession(const Device *d)
{
    rt_set_exit_routine(EndSession);
    SessionOpen = true;
    SetPin(PinVcc, 1);
    ClockStart();
    if (d->kind == kEeprom) {
        I2cBegin();
        return I2cSdaReleased();
    }
    SetPin(PinSda, 1);
    bool line = GetPin(PinSda) != 0;
    SetPin(PinSda, 0);
    return line;
}

// ---------------------------------------------------------------- reports

static void PutValue(const Device *d, uint16_t cell, uint16_t v)
{
    bool word = d->kind == kPic && cell < kPicDataCell;
    OutHex(v, word ? 4 : 2);
    OutText("h");
}

// The cells of `device` that differ from `want` (from the erased value
// when `want` is null; only the cells the file gives unless `all`): the
// first as "<what> at <address>h: read ..., expected ...", up to three
// more indented below it, then the count. A PIC whose configuration word
// reads as code-protected is named so: its memory reads as 0.
static const uint8_t kShownCells = 4;

static uint8_t ReportDifferences(const char *what, const Image *device, const Image *want, bool all)
{
    const Device *d = device->device;
    uint16_t count = 0;
    for (uint16_t c = 0; c < d->cells; c++) {
        if (want && !all && !ImageGiven(want, c))
            continue;
        uint16_t expected = want ? want->cell[c] : ImageErasedValue(d, c);
        if (device->cell[c] == expected)
            continue;
        if (++count > kShownCells)
            continue;
        OutText(count == 1 ? what : " ");
        OutText(" at ");
        OutHex(ImageCellAddress(d, c), 4);
        OutText("h: read ");
        PutValue(d, c, device->cell[c]);
        if (want) {
            OutText(", expected ");
            PutValue(d, c, expected);
        }
        OutEnd();
    }
    OutDec(count);
    OutText(count == 1 ? " cell differs" : " cells differ");
    if (count > kShownCells) {
        OutText(", the first ");
        OutDec(kShownCells);
        OutText(" shown");
    }
    OutLine(".");
    uint16_t config = device->cell[kPicConfigCell];
    if (d->kind == kPic && (config & 0x3FF0) != 0x3FF0) {
        OutText("The chip is code-protected: configuration ");
        OutHex(config, 4);
        OutLine("h.");
    }
    return kExitMismatch;
}

// The device ID, read before anything is done to a PIC: only a 16F84A
// goes on. An empty socket reads 3FFFh; the PIC16F84 (no A) has no ID and
// reads 0000h, and wants other write times.
static bool IsPic16f84a()
{
    uint16_t id = PicDeviceId();
    if ((id & kPicIdMask) == kPic16f84aId)
        return true;
    EndSession();
    if (id == 0) {
        OutLine("The chip reads device ID 0000h: it may be a PIC16F84 (without A),");
        OutLine("which PGXPROG does not program.");
        return false;
    }
    OutText("There is no 16F84A in the programmer (device ID ");
    OutHex(id, 4);
    OutLine("h).");
    return false;
}

static uint8_t NoAnswer(const Device *d)
{
    OutText("The ");
    OutText(d->name);
    OutLine(" does not answer: is it in the programmer?");
    return kExitNoAnswer;
}

// Every block of the EEPROM answers; else nothing has been written.
static bool EepromWhole(const Device *d, uint8_t *code)
{
    int32_t missing = EepromMissingBlock(d);
    if (missing < 0)
        return true;
    EndSession();
    if (missing == 0) {
        *code = NoAnswer(d);
        return false;
    }
    OutText("The ");
    OutText(d->name);
    OutText(" does not answer at ");
    OutHex((uint16_t)missing, 4);
    OutLine("h: is a smaller chip in the programmer?");
    *code = kExitNoAnswer;
    return false;
}

// ---------------------------------------------------------------- actions

// Reads the whole device; the progress figure says `what` it does.
static ChipResult ReadDevice(Image *out, const char *what)
{
    ProgressWhat(what);
    return out->device->kind == kEeprom ? EepromRead(out) : PicRead(out);
}

static uint8_t DoRead(const Device *d)
{
    ImageClear(&DeviceCopy, d);
    if (ReadDevice(&DeviceCopy, "Reading") != kChipOk)
        return NoAnswer(d);
    EndSession();
    if (!SaveImage(FileName, &DeviceCopy))
        return kExitFile;
    OutText("Read the ");
    OutText(d->name);
    OutText(" into ");
    OutLine(FileName);
    return kExitOk;
}

static uint8_t DoVerify(const Device *d)
{
    ImageClear(&DeviceCopy, d);
    if (ReadDevice(&DeviceCopy, "Verifying") != kChipOk)
        return NoAnswer(d);
    EndSession();
    for (uint16_t c = 0; c < d->cells; c++)
        if (ImageGiven(&FileImage, c) && DeviceCopy.cell[c] != FileImage.cell[c])
            return ReportDifferences("Verify failed", &DeviceCopy, &FileImage, false);
    OutText("Verify passed: the ");
    OutText(d->name);
    OutText(" matches ");
    OutLine(FileName);
    return kExitOk;
}

static uint8_t DoBlank(const Device *d)
{
    ImageClear(&DeviceCopy, d);
    if (ReadDevice(&DeviceCopy, "Checking") != kChipOk)
        return NoAnswer(d);
    EndSession();
    for (uint16_t c = 0; c < d->cells; c++)
        if (DeviceCopy.cell[c] != ImageErasedValue(d, c))
            return ReportDifferences("Blank check failed", &DeviceCopy, nullptr, true);
    OutText("The ");
    OutText(d->name);
    OutLine(" is blank.");
    return kExitOk;
}

// Writes `FileImage` (WRITE, or an erased image for ERASE of an EEPROM).
static uint8_t DoWrite(const Device *d, const char *done)
{
    Mismatch m;
    ChipResult r;
    DeviceCopy.device = d;  // every cell is read back into it
    ProgressWhat(done[0] == 'E' ? "Erasing" : "Writing");
    Changing = d;
    ChangingHow = done[0] == 'E' ? "erased" : "written";
    if (d->kind == kEeprom)
        r = EepromWrite(&FileImage, &DeviceCopy, &m);
    else
        r = PicWrite(&FileImage, &DeviceCopy);
    Changing = nullptr;
    EndSession();
    if (r == kChipNoAnswer)
        return NoAnswer(d);
    if (d->kind == kEeprom && EepromRefusedAt >= 0) {
        OutText("The ");
        OutText(d->name);
        OutText(" refused data from ");
        OutHex((uint16_t)EepromRefusedAt, 4);
        OutLine("h on: is it write-protected?");
    }
    // Every cell was read back into DeviceCopy: the report covers the
    // whole chip, erased cells included.
    if (r == kChipMismatch) {
        ReportDifferences("Verify failed", &DeviceCopy, &FileImage, true);
        if (d->kind == kPic && PicConfigWithheld)
            OutLine("The configuration word was not written, as cells before it failed.");
        return kExitMismatch;
    }
    OutText(done);
    OutText(" the ");
    OutText(d->name);
    OutLine(", verified.");
    return kExitOk;
}

static uint8_t DoErase(const Device *d)
{
    if (d->kind == kEeprom) {
        ImageClear(&FileImage, d);
        return DoWrite(d, "Erased");
    }
    ProgressWhat("Erasing");
    PicErase();
    EndSession();
    OutLine("Erased the 16F84A.");
    return kExitOk;
}

// ---------------------------------------------------------------- main

int main()
{
    unsigned argc = rt_arg_count();
    if (argc == 0) {
        Usage();
        return kExitUsage;
    }
    rt_arg(0, DeviceArg, sizeof DeviceArg);
    if (argc == 1 && SameWord(DeviceArg, "/?")) {
        Usage();
        return kExitOk;
    }
    const Device *d = DeviceByName(DeviceArg);
    if (!d)
        return UsageError("Unknown device: ", DeviceArg);
    if (argc < 2)
        return UsageError("No action for the ", d->name);
    rt_arg(1, ActionArg, sizeof ActionArg);
    uint8_t action = 0;
    while (action < kActionCount && !SameWord(ActionArg, kActionNames[action]))
        action++;
    if (action == kActionCount)
        return UsageError("Unknown action: ", ActionArg);

    bool needs_file = action == kRead || action == kWrite || action == kVerify;
    if (needs_file && argc < 3)
        return UsageError("No file for ", kActionNames[action]);
    if (argc > (needs_file ? 3u : 2u))
        return UsageError("Too many arguments for ", kActionNames[action]);
    if (needs_file) {
        if (rt_arg(2, FileName, sizeof FileName) >= sizeof FileName)
            return UsageError("File name too long: ", FileName);
        if (d->kind == kPic && IsBinName(FileName))
            return UsageError("16F84A files are Intel HEX, not ", FileName);
    }

    ImageClear(&FileImage, d);
    if ((action == kWrite || action == kVerify) && !LoadImage(FileName, &FileImage))
        return kExitFile;

    LinkResult link = LinkOpen();
    if (link != kLinkOk) {
        OutLine(link == kLinkNoDriver ? "No driver: nothing answers on interrupt 52h. Install PGX21 first."
                                      : "The driver on interrupt 52h does not offer SETPIN, GETPIN and the pins.");
        return kExitNoDriver;
    }
    if (!StartSession(d)) {
        EndSession();
        return NoAnswer(d);
    }
    uint8_t code;
    if (d->kind == kEeprom && !EepromWhole(d, &code))
        return code;
    if (d->kind == kPic && !IsPic16f84a())
        return kExitNoAnswer;
    switch (action) {
    case kRead:
        return DoRead(d);
    case kWrite:
        return DoWrite(d, "Wrote");
    case kVerify:
        return DoVerify(d);
    case kErase:
        return DoErase(d);
    default:
        return DoBlank(d);
    }
}
