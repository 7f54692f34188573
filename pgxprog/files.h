// The image files: Intel HEX, or a raw .BIN image for the EEPROMs. A
// problem is reported in one line on standard output (the HEX line number
// with it) and the caller ends with exit code 5.
#pragma once
#include "pgxprog/image.h"

// True for a name ending in .BIN, in any case.
bool IsBinName(const char *name);

// Reads the whole file into `image` (cleared, its device set), marking the
// cells it gives.
bool LoadImage(const char *name, Image *image);

// Writes every cell of `image`; a file that cannot be written whole is
// deleted.
bool SaveImage(const char *name, const Image *image);
