// PGXPROG: reads, writes, verifies, erases and blank-checks 24Cxx serial
// EEPROMs and the PIC16F84A through the resident PGX21 driver.
//
//   PGXPROG device action [file]
//
// Exit codes: 0 done, 1 usage, 2 no driver, 3 the device does not answer,
// 4 verify or blank check failed, 5 a file problem. A file is read and
// checked whole before the device is touched.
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
    "  action  READ    device to file (the whole device)",
    "          WRITE   file to device, then verify",
    "          VERIFY  compare device with file",
    "          ERASE   EEPROM: every byte FFh; 16F84A: bulk erase",
    "          BLANK   check that the device is erased",
    "  file    Intel HEX; a name ending in .BIN is a raw EEPROM image",
    "          16F84A: program word n at 2n, ID at 4000h, configuration",
    "          at 400Eh, data EEPROM at 4200h (the 8-bit merged layout)",
    "",
    "Exit codes: 0 done, 1 usage, 2 no driver, 3 no answer from the device,",
    "            4 verify or blank check failed, 5 file problem",
};

static Image image, device_copy;

static char device_arg[16], action_arg[16], file_name[80];

static void usage()
{
    for (const char *s : kUsage)
        out_line(s);
    static char help[16];
    if (link_help_file(help)) {
        out_text("Driver help file: ");
        out_line(help);
    }
}

static bool same_word(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char c = *a >= 'a' && *a <= 'z' ? (char)(*a - 'a' + 'A') : *a;
        if (c != *b)
            return false;
    }
    return *a == *b;
}

static uint8_t usage_error(const char *what, const char *word)
{
    out_text(what);
    out_line(word);
    out_line("Type PGXPROG /? for help.");
    return kExitUsage;
}

// ---------------------------------------------------------------- session

static bool session_open;

static const char *progress_label = "";
static void progress_what(const char *what) { progress_label = what; }

void progress_step(uint32_t done, uint32_t total) { out_progress(progress_label, done, total); }

// Leaves the chip as the driver's power-up leaves it: no programming
// voltage, DTR and RTS low. SCL goes low first so that DTR then falls
// while the clock is low (no START for an EEPROM).
static void end_session()
{
    out_progress_done();
    if (!session_open)
        return;
    session_open = false;
    set_pin(PinScl, 0);
    set_pin(PinVcc, 1);
}

// Power-up through the driver, then a check that the programmer's data
// line follows DTR: GETPIN(SDA) answers 0 when the driver's probe failed,
// or when something holds the line low.
static bool start_session(const Device *d)
{
    rt_set_exit_routine(end_session);
    session_open = true;
    set_pin(PinVcc, 1);
    clock_start();
    if (d->kind == kEeprom) {
        i2c_begin();
        return i2c_sda_released();
    }
    set_pin(PinSda, 1);
    bool line = get_pin(PinSda) != 0;
    set_pin(PinSda, 0);
    return line;
}

// ---------------------------------------------------------------- reports

static void put_value(const Device *d, uint16_t cell, uint16_t v)
{
    bool word = d->kind == kPic && cell < kPicDataCell;
    out_hex(v, word ? 4 : 2);
    out_text("h");
}

static uint8_t mismatch(const char *what, uint16_t cell, uint16_t read, bool expected)
{
    const Device *d = image.device;
    out_text(what);
    out_text(" at ");
    out_hex(image_cell_address(d, cell), 4);
    out_text("h: read ");
    put_value(d, cell, read);
    if (expected) {
        out_text(", expected ");
        put_value(d, cell, image.cell[cell]);
    }
    out_end();
    return kExitMismatch;
}

static uint8_t no_answer(const Device *d)
{
    out_text("The ");
    out_text(d->name);
    out_line(" does not answer: is it in the programmer?");
    return kExitNoAnswer;
}

// ---------------------------------------------------------------- actions

static ChipResult read_device(Image *out)
{
    progress_what("Reading");
    return out->device->kind == kEeprom ? eeprom_read(out) : pic_read(out);
}

static uint8_t do_read(const Device *d)
{
    image_clear(&device_copy, d);
    if (read_device(&device_copy) != kChipOk)
        return no_answer(d);
    end_session();
    if (!save_image(file_name, &device_copy))
        return kExitFile;
    out_text("Read the ");
    out_text(d->name);
    out_text(" into ");
    out_line(file_name);
    return kExitOk;
}

static uint8_t do_verify(const Device *d)
{
    image_clear(&device_copy, d);
    if (read_device(&device_copy) != kChipOk)
        return no_answer(d);
    for (uint16_t c = 0; c < d->cells; c++)
        if (image_given(&image, c) && device_copy.cell[c] != image.cell[c]) {
            end_session();
            return mismatch("Verify failed", c, device_copy.cell[c], true);
        }
    end_session();
    out_text("Verify passed: the ");
    out_text(d->name);
    out_text(" matches ");
    out_line(file_name);
    return kExitOk;
}

static uint8_t do_blank(const Device *d)
{
    image_clear(&device_copy, d);
    if (read_device(&device_copy) != kChipOk)
        return no_answer(d);
    for (uint16_t c = 0; c < d->cells; c++)
        if (device_copy.cell[c] != image_erased_value(d, c)) {
            end_session();
            return mismatch("Blank check failed", c, device_copy.cell[c], false);
        }
    end_session();
    out_text("The ");
    out_text(d->name);
    out_line(" is blank.");
    return kExitOk;
}

// Writes `image` (WRITE, or an erased image for ERASE of an EEPROM).
static uint8_t do_write(const Device *d, const char *done)
{
    Mismatch m;
    ChipResult r;
    progress_what(done[0] == 'E' ? "Erasing" : "Writing");
    if (d->kind == kEeprom)
        r = eeprom_write(&image, &device_copy, &m);
    else
        r = pic_write(&image, &m);
    end_session();
    if (r == kChipNoAnswer)
        return no_answer(d);
    if (d->kind == kEeprom && EepromRefusedAt >= 0) {
        out_text("The ");
        out_text(d->name);
        out_text(" refused data from ");
        out_hex((uint16_t)EepromRefusedAt, 4);
        out_line("h on: is it write-protected?");
    }
    if (r == kChipMismatch)
        return mismatch("Verify failed", m.cell, m.read, true);
    out_text(done);
    out_text(" the ");
    out_text(d->name);
    out_line(", verified.");
    return kExitOk;
}

static uint8_t do_erase(const Device *d)
{
    if (d->kind == kEeprom) {
        image_clear(&image, d);
        return do_write(d, "Erased");
    }
    progress_what("Erasing");
    pic_erase();
    end_session();
    out_line("Erased the 16F84A.");
    return kExitOk;
}

// ---------------------------------------------------------------- main

int main()
{
    unsigned argc = rt_arg_count();
    if (argc == 0) {
        usage();
        return kExitUsage;
    }
    rt_arg(0, device_arg, sizeof device_arg);
    if (argc == 1 && same_word(device_arg, "/?")) {
        usage();
        return kExitOk;
    }
    const Device *d = device_by_name(device_arg);
    if (!d)
        return usage_error("Unknown device: ", device_arg);
    if (argc < 2)
        return usage_error("No action for the ", d->name);
    rt_arg(1, action_arg, sizeof action_arg);
    uint8_t action = 0;
    while (action < kActionCount && !same_word(action_arg, kActionNames[action]))
        action++;
    if (action == kActionCount)
        return usage_error("Unknown action: ", action_arg);

    bool needs_file = action == kRead || action == kWrite || action == kVerify;
    if (needs_file && argc < 3)
        return usage_error("No file for ", kActionNames[action]);
    if (argc > (needs_file ? 3u : 2u))
        return usage_error("Too many arguments for ", kActionNames[action]);
    if (needs_file) {
        if (rt_arg(2, file_name, sizeof file_name) >= sizeof file_name)
            return usage_error("File name too long: ", file_name);
        if (d->kind == kPic && is_bin_name(file_name))
            return usage_error("16F84A files are Intel HEX, not ", file_name);
    }

    image_clear(&image, d);
    if ((action == kWrite || action == kVerify) && !load_image(file_name, &image))
        return kExitFile;

    LinkResult link = link_open();
    if (link != kLinkOk) {
        out_line(link == kLinkNoDriver
                     ? "No driver: nothing answers on interrupt 52h. Install PGX21 first."
                     : "The driver on interrupt 52h does not offer SETPIN, GETPIN and the pins.");
        return kExitNoDriver;
    }
    if (!start_session(d)) {
        end_session();
        return no_answer(d);
    }
    switch (action) {
    case kRead:
        return do_read(d);
    case kWrite:
        return do_write(d, "Wrote");
    case kVerify:
        return do_verify(d);
    case kErase:
        return do_erase(d);
    default:
        return do_blank(d);
    }
}
