// Byte-granular files over the DOS handle services, with one pending error
// status shared by all of them.
//
// A failing operation stores its error number in the status (replacing an
// earlier one); a successful one leaves the status alone; file_status()
// reads and clears it. An operation on a file that is not open fails with
// 103: a block transfer then reports 0 bytes, a position or size query 0.
// DOS errors come through rt_dos_error, so a call failed by our
// critical-error handler reports 150 + the device's code.
#pragma once
#include "rt/shared_constant.h"

// Longest file name the layer accepts. A longer one is refused like a
// missing file (error 2) rather than opened under a shortened name.
SHARED_CONSTANT(unsigned, kMaxFileName, 79)

// DosFile's fields, as rt/file.S reaches them: the handle (a word) and
// the open flag (a byte).
SHARED_CONSTANT(uint16_t, kDosFileHandle, 0)
SHARED_CONSTANT(uint16_t, kDosFileOpen, 2)

// Error numbers of the layer's own.
SHARED_CONSTANT(uint16_t, kErrFileNotFound, 2)
SHARED_CONSTANT(uint16_t, kErrSeek, 25)  // a position before the start of the file
SHARED_CONSTANT(uint16_t, kErrFileNotOpen, 103)

#ifndef __ASSEMBLER__
#include <stddef.h>

struct DosFile {
    uint16_t handle;
    bool open;
};
static_assert(offsetof(DosFile, handle) == kDosFileHandle && offsetof(DosFile, open) == kDosFileOpen,
              "DosFile as rt/file.S sees it");

extern "C" {
// Opens an existing file for reading and writing, at position 0.
void file_open(DosFile *f, const char *name);
// Opens an existing file for reading only, at position 0: a read-only file
// will do.
void file_open_read(DosFile *f, const char *name);
// Creates a file with normal attributes, or truncates an existing one.
void file_create(DosFile *f, const char *name);
// Block transfers; they return the bytes moved. A write that takes fewer
// bytes than asked (a full disk) is not an error.
uint16_t file_read(DosFile *f, void *buf, uint16_t n);
uint16_t file_write(DosFile *f, const void *buf, uint16_t n);
// Positions from the start; beyond the end is allowed, before it is not.
void file_seek(DosFile *f, int32_t pos);
int32_t file_position(DosFile *f);
// The size; the position stays where it was.
int32_t file_size(DosFile *f);
void file_close(DosFile *f);
void file_erase(const char *name);
// Renames within one drive; fails when `to` exists.
void file_rename(const char *from, const char *to);

// Reads and clears the pending error status.
uint16_t file_status();

// The guard after an operation: a pending status ends the program with a
// run-time error naming the status and the caller's code address.
void file_guard();
}
#endif
