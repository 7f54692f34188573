// Image files (see files.h).
#include "pgxprog/files.h"
#include "pgxprog/out.h"
#include "rt/file.h"
#include "rt/rt.h"

bool is_bin_name(const char *name)
{
    unsigned n = 0;
    while (name[n])
        n++;
    if (n < 4 || name[n - 4] != '.')
        return false;
    const char *ext = name + n - 3;
    for (unsigned i = 0; i < 3; i++) {
        char c = ext[i] >= 'a' && ext[i] <= 'z' ? (char)(ext[i] - 'a' + 'A') : ext[i];
        if (c != "BIN"[i])
            return false;
    }
    return true;
}

static bool file_error(const char *what, const char *name)
{
    out_text(what);
    out_text(name);
    uint16_t status = file_status();
    if (status) {
        out_text(" (DOS error ");
        out_dec(status);
        out_text(")");
    }
    out_end();
    return false;
}

// Opens for reading only (function 3D00h), so that a read-only file will
// do; the rest goes through the runtime's file layer.
static bool open_for_reading(DosFile *f, const char *name)
{
    uint16_t ax = 0x3D00;
    uint8_t cf;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(cf)
                 : "d"((uint16_t)(uintptr_t)name)
                 : "memory", "cc");
    f->open = !cf;
    f->handle = ax;
    if (cf) {
        out_text("Cannot open ");
        out_text(name);
        out_text(" (DOS error ");
        out_dec(rt_dos_error(ax));
        out_line(")");
    }
    return !cf;
}

static char block[512];

static bool load_bin(DosFile *f, const char *name, Image *image)
{
    uint16_t cells = image->device->cells;
    uint32_t total = 0;
    for (;;) {
        uint16_t n = file_read(f, block, sizeof block);
        if (file_status())
            return file_error("Cannot read ", name);
        if (n == 0)
            return true;
        for (uint16_t i = 0; i < n; i++, total++) {
            if (total >= cells) {
                out_text(name);
                out_text(": larger than the ");
                out_text(image->device->name);
                out_text(" (");
                out_dec(cells);
                out_line(" bytes)");
                return false;
            }
            image_store(image, total, (uint8_t)block[i]);
        }
    }
}

static bool load_hex(DosFile *f, const char *name, Image *image)
{
    static HexReader reader;
    hex_begin(&reader, image_store, image);
    bool ok = true;
    for (;;) {
        uint16_t n = file_read(f, block, sizeof block);
        if (file_status())
            return file_error("Cannot read ", name);
        if (n == 0) {
            ok = hex_finish(&reader);
            break;
        }
        if (!hex_feed(&reader, block, n)) {
            ok = false;
            break;
        }
    }
    if (ok)
        return true;
    out_text(name);
    if (reader.error != kHexNoEnd) {
        out_text(" line ");
        out_dec(reader.line_number);
    }
    out_text(": ");
    out_text(hex_error_text(reader.error));
    if (reader.error == kHexOutside || reader.error == kHexValue) {
        out_text(" at ");
        out_hex((uint16_t)(reader.error_address >> 16), reader.error_address >> 16 ? 4 : 0);
        out_hex((uint16_t)reader.error_address, 4);
        out_text("h");
    }
    out_end();
    return false;
}

bool load_image(const char *name, Image *image)
{
    DosFile f;
    if (!open_for_reading(&f, name))
        return false;
    bool ok = is_bin_name(name) ? load_bin(&f, name, image) : load_hex(&f, name, image);
    file_close(&f);
    file_status();
    return ok;
}

// ---------------------------------------------------------------- saving

static DosFile out_file;
static uint16_t used;
static bool write_failed;

static void put(const char *data, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        if (used == sizeof block) {
            if (file_write(&out_file, block, used) != used)
                write_failed = true;
            used = 0;
        }
        block[used++] = data[i];
    }
}

static void put_record(uint8_t type, uint16_t address, const uint8_t *data, uint8_t count)
{
    char record[2 * 16 + 13];
    put(record, hex_format(record, type, address, data, count));
}

// HEX records of up to 16 bytes over runs of consecutive file addresses.
static void put_hex(const Image *image)
{
    const Device *d = image->device;
    uint8_t data[16], count = 0;
    uint16_t start = 0;
    for (uint16_t c = 0; c < d->cells; c++) {
        uint16_t a = image_file_address(d, c);
        if (count && (count + image_file_bytes(d) > 16 || a != start + count)) {
            put_record(0x00, start, data, count);
            count = 0;
        }
        if (!count)
            start = a;
        data[count++] = (uint8_t)image->cell[c];
        if (d->kind == kPic)
            data[count++] = (uint8_t)(image->cell[c] >> 8);
    }
    if (count)
        put_record(0x00, start, data, count);
    put_record(0x01, 0, data, 0);
}

bool save_image(const char *name, const Image *image)
{
    file_status();
    file_create(&out_file, name);
    if (!out_file.open)
        return file_error("Cannot create ", name);
    used = 0;
    write_failed = false;
    if (is_bin_name(name)) {
        for (uint16_t c = 0; c < image->device->cells; c++) {
            char b = (char)image->cell[c];
            put(&b, 1);
        }
    } else {
        put_hex(image);
    }
    if (used && file_write(&out_file, block, used) != used)
        write_failed = true;
    file_close(&out_file);
    if (file_status())
        write_failed = true;
    if (!write_failed)
        return true;
    file_erase(name);
    file_status();
    out_text("Cannot write ");
    out_text(name);
    out_line(": the disk may be full");
    return false;
}
