// Deleting the screen on display: every other record is copied into
// "kep.$$$", which then takes the capture file's place under its name.
//
// The viewed file is erased only once the copy is known to be complete;
// any failure before that leaves the capture file as it was, removes the
// unfinished copy and goes on viewing the same screen.
#include "viewer/capture_file.h"
#include "rt/farptr.h"
#include "rt/pc.h"
#include "rt/rt.h"

static const char kTempFileName[] = "kep.$$$";

// "kep.$$$" goes beside the capture file (same drive and directory), since
// a rename cannot move a file to another drive or directory.
static char TempName[kNameRoom + sizeof(kTempFileName)];

static bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Where the last component of ViewedName begins.
static unsigned NameStart()
{
    unsigned start = 0;
    for (unsigned i = 0; ViewedName[i]; i++)
        if (IsSeparator(ViewedName[i]))
            start = i + 1;
    return start;
}

static void MakeTempName(unsigned dir_end)
{
    unsigned n = 0;
    for (; n < dir_end; n++)
        TempName[n] = ViewedName[n];
    for (unsigned i = 0; i < sizeof(kTempFileName); i++)
        TempName[n++] = kTempFileName[i];
}

static char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Whether the last component of ViewedName, from `base` on, names
// "kep.$$$" as DOS reads a name: upper case, the name cut to 8 characters
// and the extension to 3.
static bool NamesTempFile(unsigned base)
{
    char name[13];
    unsigned n = 0, part = 0;
    bool in_extension = false;
    for (const char *p = ViewedName + base; *p; p++) {
        if (*p == '.' && !in_extension) {
            in_extension = true;
            part = 0;
            name[n++] = '.';
        } else if (part < (in_extension ? 3u : 8u)) {
            name[n++] = Upper(*p);
            part++;
        }
    }
    name[n] = 0;
    for (unsigned i = 0; i < sizeof(kTempFileName); i++)
        if (name[i] != Upper(kTempFileName[i]))
            return false;
    return true;
}

// Copies every record but SkipIndex from ViewedName into TempName. True only
// when the copy holds exactly `expected` bytes and nothing failed.
static bool CopyOtherRecords(uint32_t SkipIndex, int32_t expected, bool *created)
{
    DosFile SourceFile = {0, false};
    DosFile TempFile = {0, false};
    file_status();
    file_open(&SourceFile, ViewedName);
    bool ok = file_status() == 0;
    if (ok) {
        file_create(&TempFile, TempName);
        *created = file_status() == 0;
        ok = *created;
    }
    int32_t copied = 0;
    if (ok) {
        // Record numbers are 32-bit: a 16-bit count would wrap in files
        // past 65,536 records and drop a second record.
        uint32_t RecordIndex = 0;
        do {
            BytesRead = file_read(&SourceFile, ScreenBuffer, video::kScreenBytes);
            if (RecordIndex != SkipIndex) {
                BytesWritten = file_write(&TempFile, ScreenBuffer, BytesRead);
                copied += BytesWritten;
            } else {
                BytesWritten = BytesRead;  // dropped: nothing to write
            }
            RecordIndex++;
        } while (BytesRead != 0 && BytesWritten == BytesRead);
        ok = BytesRead == 0 && copied == expected;
    }
    if (SourceFile.open)
        file_close(&SourceFile);
    if (TempFile.open)
        file_close(&TempFile);  // a write-behind failure shows up here
    if (file_status() != 0)
        ok = false;
    return ok;
}

void DeleteCurrentScreen()
{
    // The screen on display was read from ScreenEnd - BytesRead on. Only a
    // screen read from the start of one record is that record's own: one
    // that straddles two records (after a short last record) removes
    // nothing, since either record holds bytes that are not on display.
    int32_t start = ScreenEnd - BytesRead;
    if (BytesRead == 0 || start < 0 || start % video::kScreenBytes != 0 || start >= CaptureSize)
        return;
    // Viewing "kep.$$$" itself: the copy would overwrite the file it is
    // made from.
    unsigned base = NameStart();
    if (NamesTempFile(base))
        return;
    int32_t dropped = CaptureSize - start;
    if (dropped > video::kScreenBytes)
        dropped = video::kScreenBytes;

    int32_t old_end = ScreenEnd;
    uint16_t old_bytes_read = BytesRead;
    MakeTempName(base);

    CloseCaptureFile();
    bool created = false;
    bool complete = CopyOtherRecords((uint32_t)(start / video::kScreenBytes), CaptureSize - dropped, &created);
    if (complete) {
        // Between the erase and the rename the screens are only in
        // "kep.$$$": a Ctrl-C there takes effect once the rename has been
        // tried.
        rt_hold_ctrl_c();
        file_erase(ViewedName);
        complete = file_status() == 0;
        if (complete)
            file_rename(TempName, ViewedName);
        rt_release_ctrl_c();
    }
    if (!complete) {
        // Nothing was lost: drop the copy and go on with the unchanged file.
        if (created)
            file_erase(TempName);
        OpenCaptureFile();
        file_seek(&CaptureFile, old_end);
        file_status();
        ScreenEnd = old_end;
        BytesRead = old_bytes_read;
        // The copy went through ScreenBuffer; the screen on display still
        // holds what it held before the key.
        far_copy_from(ScreenBuffer, video::kColourTextSegment, 0, video::kScreenBytes);
        return;
    }

    // From here on, as before any failure is dropped: if the rename failed,
    // the file does not open, CaptureSize is 0, and the next guarded read
    // ends the program; the remaining screens are then in "kep.$$$".
    ScreenEnd = start;
    file_open(&CaptureFile, ViewedName);
    file_status();
    CaptureSize = file_size(&CaptureFile);
    ShowNext = true;
    int32_t next = start < CaptureSize ? start : start - video::kScreenBytes;
    if (next < 0) {
        // The only screen is gone: the file is empty and the screen blank.
        next = 0;
        for (uint16_t i = 0; i < video::kScreenBytes; i += 2) {
            ScreenBuffer[i] = ' ';
            ScreenBuffer[i + 1] = 0x07;
        }
    }
    file_seek(&CaptureFile, next);
}
