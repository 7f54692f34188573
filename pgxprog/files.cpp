// Image files (see files.h).
#include "pgxprog/files.h"
#include "pgxprog/out.h"
#include "rt/file.h"
#include "rt/rt.h"

bool IsBinName(const char *name)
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

static bool FileError(const char *what, const char *name)
{
    OutText(what);
    OutText(name);
    uint16_t status = file_status();
    if (status) {
        OutText(" (DOS error ");
        OutDec(status);
        OutText(")");
    }
    OutEnd();
    return false;
}

// Opens for reading only, so that a read-only file will do.
static bool OpenForReading(DosFile *f, const char *name)
{
    *f = DosFile{0, false};
    file_open_read(f, name);
    return f->open || FileError("Cannot open ", name);
}

static char Block[512];

static bool LoadBin(DosFile *f, const char *name, Image *image)
{
    uint16_t cells = image->device->cells;
    uint32_t total = 0;
    for (;;) {
        uint16_t n = file_read(f, Block, sizeof Block);
        if (file_status())
            return FileError("Cannot read ", name);
        if (n == 0)
            return true;
        for (uint16_t i = 0; i < n; i++, total++) {
            if (total >= cells) {
                OutText(name);
                OutText(": larger than the ");
                OutText(image->device->name);
                OutText(" (");
                OutDec(cells);
                OutLine(" bytes)");
                return false;
            }
            ImageStore(image, total, (uint8_t)Block[i]);
        }
    }
}

static bool LoadHex(DosFile *f, const char *name, Image *image)
{
    static HexReader reader;
    HexBegin(&reader, ImageStore, image);
    bool ok = true;
    for (;;) {
        uint16_t n = file_read(f, Block, sizeof Block);
        if (file_status())
            return FileError("Cannot read ", name);
        if (n == 0) {
            ok = HexFinish(&reader);
            break;
        }
        if (!HexFeed(&reader, Block, n)) {
            ok = false;
            break;
        }
    }
    if (ok)
        return true;
    OutText(name);
    if (reader.error != kHexNoEnd) {
        OutText(" line ");
        OutDec(reader.line_number);
    }
    OutText(": ");
    OutText(HexErrorText(reader.error));
    if (reader.error == kHexOutside || reader.error == kHexValue) {
        OutText(" at ");
        OutHex((uint16_t)(reader.error_address >> 16), reader.error_address >> 16 ? 4 : 0);
        OutHex((uint16_t)reader.error_address, 4);
        OutText("h");
    }
    OutEnd();
    return false;
}

bool LoadImage(const char *name, Image *image)
{
    DosFile f;
    if (!OpenForReading(&f, name))
        return false;
    bool ok = IsBinName(name) ? LoadBin(&f, name, image) : LoadHex(&f, name, image);
    file_close(&f);
    file_status();
    return ok;
}

// ---------------------------------------------------------------- saving

static DosFile OutFile;
static uint16_t BlockUsed;
static bool WriteFailed;

static void Put(const char *data, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        if (BlockUsed == sizeof Block) {
            if (file_write(&OutFile, Block, BlockUsed) != BlockUsed)
                WriteFailed = true;
            BlockUsed = 0;
        }
        Block[BlockUsed++] = data[i];
    }
}

static void PutRecord(uint8_t type, uint16_t address, const uint8_t *data, uint8_t count)
{
    char record[2 * 16 + 13];
    Put(record, HexFormat(record, type, address, data, count));
}

// HEX records of up to 16 bytes over runs of consecutive file addresses.
static void PutHex(const Image *image)
{
    const Device *d = image->device;
    uint8_t data[16], count = 0;
    uint16_t start = 0;
    for (uint16_t c = 0; c < d->cells; c++) {
        uint16_t a = ImageFileAddress(d, c);
        if (count && (count + ImageFileBytes(d) > 16 || a != start + count)) {
            PutRecord(0x00, start, data, count);
            count = 0;
        }
        if (!count)
            start = a;
        data[count++] = (uint8_t)image->cell[c];
        if (d->kind == kPic)
            data[count++] = (uint8_t)(image->cell[c] >> 8);
    }
    if (count)
        PutRecord(0x00, start, data, count);
    PutRecord(0x01, 0, data, 0);
}

bool SaveImage(const char *name, const Image *image)
{
    file_status();
    file_create(&OutFile, name);
    if (!OutFile.open)
        return FileError("Cannot create ", name);
    BlockUsed = 0;
    WriteFailed = false;
    if (IsBinName(name)) {
        for (uint16_t c = 0; c < image->device->cells; c++) {
            char b = (char)image->cell[c];
            Put(&b, 1);
        }
    } else {
        PutHex(image);
    }
    if (BlockUsed && file_write(&OutFile, Block, BlockUsed) != BlockUsed)
        WriteFailed = true;
    file_close(&OutFile);
    if (file_status())
        WriteFailed = true;
    if (!WriteFailed)
        return true;
    file_erase(name);
    file_status();
    OutText("Cannot write ");
    OutText(name);
    OutLine(": the disk may be full");
    return false;
}
