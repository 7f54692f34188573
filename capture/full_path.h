// Capture file names made full DOS paths at installation, so that every
// capture lands in the same file whatever the current directory is later.
// Plain text work: the caller asks DOS for the current drive and directory.
#pragma once
#include <stdint.h>

// The drive `name` names ("D:..." -> 3, counted from A: = 0), or `current`
// when it names none.
uint8_t PathDrive(const char *name, uint8_t current);

// Writes into `out` (room for `size` bytes, NUL included) the full path of
// `name` on `drive`, whose current directory is `cwd` as DOS reports it (no
// drive, no leading backslash; "" for the root): "D:\DIR\NAME.EXT", with
// a-z in upper case, '/' taken as '\', and "." and ".." resolved. Fails
// (false) for a name with no file part, a wildcard, a ".." above the
// root, or a result that does not fit.
bool FullPath(const char *name, uint8_t drive, const char *cwd, char *out, unsigned size);
