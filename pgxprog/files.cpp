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

// DOS's error numbers in words (150 + n: critical error n, as the runtime
// reports a call its int 24h handler failed).
static const struct {
    uint8_t code;
    const char *text;
} kDosErrors[] = {
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {15, "no such drive"},
    {19, "disk write-protected"},
    {21, "drive not ready"},
    {29, "write fault"},
    {30, "read fault"},
    {32, "file in use (sharing violation)"},
    {39, "disk full"},
    {82, "directory full"},
    {150, "disk write-protected"},
    {152, "drive not ready"},
    {154, "data error (CRC)"},
    {156, "seek error"},
    {157, "unknown disk format"},
    {158, "sector not found"},
    {160, "write fault"},
    {161, "read fault"},
    {162, "general failure"},
};

// Ends the line with ": path not found" and so on, when there is an error.
static void PutDosError(uint16_t code)
{
    if (!code)
        return;
    OutText(": ");
    for (const auto &e : kDosErrors)
        if (e.code == code) {
            OutText(e.text);
            return;
        }
    OutText("DOS error ");
    OutDec(code);
}

static bool FileError(const char *what, const char *name)
{
    OutText(what);
    OutText(name);
    PutDosError(file_status());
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

static HexReader Reader;

// Feeds the file from its start to Reader; false on a read error (said).
static bool FeedHex(DosFile *f, const char *name)
{
    file_seek(f, 0);
    for (;;) {
        uint16_t n = file_read(f, Block, sizeof Block);
        if (file_status())
            return FileError("Cannot read ", name);
        if (n == 0) {
            HexFinish(&Reader);
            return true;
        }
        if (!HexFeed(&Reader, Block, n))
            return true;
    }
}

// A cell's address as a message names it: PIC cells by their word address,
// as an assembler listing shows them (file byte address / 2).
static void PutCellAddress(const Image *image, uint32_t at)
{
    if (image->device->kind == kPic)
        at >>= 1;
    OutHex((uint16_t)(at >> 16), at >> 16 ? 4 : 0);
    OutHex((uint16_t)at, 4);
    OutText("h");
}

// "IN.HEX lines 3 and 7: two values for 0010h": the second line is where
// the reader stopped, the first is found by reading the file again.
static bool TwoValues(DosFile *f, const char *name, const Image *image)
{
    uint16_t second = Reader.line_number;
    static HexSearch search;
    search.address = Reader.error_address;
    HexBegin(&Reader, HexFindAddress, &search);
    if (!FeedHex(f, name))
        return false;
    OutText(name);
    OutText(" lines ");
    OutDec(Reader.line_number);
    OutText(" and ");
    OutDec(second);
    OutText(": two values for ");
    PutCellAddress(image, search.address);
    OutEnd();
    return false;
}

static bool LoadHex(DosFile *f, const char *name, Image *image)
{
    HexBegin(&Reader, ImageStore, image);
    if (!FeedHex(f, name))
        return false;
    if (Reader.error == kHexOk)
        return true;
    if (Reader.error == kHexTwice)
        return TwoValues(f, name, image);
    OutText(name);
    if (Reader.error != kHexNoEnd) {
        OutText(" line ");
        OutDec(Reader.line_number);
    }
    OutText(": ");
    OutText(HexErrorText(Reader.error));
    if (Reader.error == kHexOutside || Reader.error == kHexValue) {
        OutText(" at ");
        PutCellAddress(image, Reader.error_address);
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

// Whether a file or directory of that name exists (get attributes).
static bool Exists(const char *name)
{
    uint16_t ax = 0x4300;
    uint8_t cf;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(cf)
                 : "d"((uint16_t)(uintptr_t)name)
                 : "cx", "memory", "cc");
    if (cf)
        rt_dos_error(ax);  // clears a pending critical error
    return !cf;
}

// Whether `name` opens a character device (CON, NUL, PRN...): open for
// reading, IOCTL get device information (bit 7), close.
static bool IsDevice(const char *name)
{
    uint16_t ax = 0x3D00, dx = (uint16_t)(uintptr_t)name;
    uint8_t cf;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(cf)
                 : "d"(dx)
                 : "memory", "cc");
    if (cf) {
        rt_dos_error(ax);  // clears a pending critical error
        return false;
    }
    uint16_t handle = ax, info = 0;
    ax = 0x4400;
    asm volatile("int $0x21\n\t"
                 "jnc 1f\n\t"
                 "xorw %%dx, %%dx\n"
                 "1:"
                 : "+a"(ax), "=d"(info)
                 : "b"(handle)
                 : "memory", "cc");
    ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
    return info & 0x80;
}

// PGXPROGn.$$$ in the directory of `name`, a name no file has.
static char TempName[kMaxFileName + 1];

static bool MakeTempName(const char *name)
{
    unsigned dir = 0, n = 0;
    for (; name[n]; n++)
        if (name[n] == '\\' || name[n] == '/' || name[n] == ':')
            dir = n + 1;
    static const char kTemp[] = "PGXPROG0.$$$";
    if (dir + sizeof kTemp > sizeof TempName)
        return false;
    for (unsigned i = 0; i < dir; i++)
        TempName[i] = name[i];
    for (unsigned i = 0; i < sizeof kTemp; i++)
        TempName[dir + i] = kTemp[i];
    for (char digit = '0'; digit <= '9'; digit++) {
        TempName[dir + 7] = digit;
        if (!Exists(TempName))
            return true;
    }
    return false;
}

// Written whole under a temporary name in the same directory, then put in
// the place of any file called `name`: a failed write leaves that file as
// it was, and the disk without the temporary file. A device (CON, NUL)
// is written directly.
bool SaveImage(const char *name, const Image *image)
{
    file_status();
    bool device = IsDevice(name);
    if (!device && !MakeTempName(name)) {
        OutText("Cannot create a temporary file next to ");
        OutLine(name);
        return false;
    }
    file_create(&OutFile, device ? name : TempName);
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
    uint16_t status = file_status();
    if (WriteFailed || status) {
        if (!device) {
            file_erase(TempName);
            file_status();
        }
        OutText("Cannot write ");
        OutText(name);
        PutDosError(status ? status : 39);
        OutEnd();
        return false;
    }
    if (device)
        return true;
    // The erase and the rename go together, whatever key is pressed.
    rt_hold_ctrl_c();
    file_erase(name);
    status = file_status();
    if (status && status != kErrFileNotFound) {
        file_erase(TempName);
        file_status();
        rt_release_ctrl_c();
        OutText("Cannot replace ");
        OutText(name);
        PutDosError(status);
        OutEnd();
        return false;
    }
    file_rename(TempName, name);
    status = file_status();
    rt_release_ctrl_c();
    if (status) {
        OutText("Cannot rename ");
        OutText(TempName);
        OutText(" to ");
        OutText(name);
        PutDosError(status);
        OutEnd();
        return false;
    }
    return true;
}
