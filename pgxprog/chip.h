// The chip operations behind PGXPROG's actions, for the 24Cxx EEPROMs
// (eeprom.cpp) and the PIC16F84A (pic.cpp). Each works on a whole Image
// and reports its progress through ProgressStep().
#pragma once
#include <stdint.h>
#include "pgxprog/image.h"

enum ChipResult : uint8_t {
    kChipOk,
    kChipNoAnswer,  // no acknowledge (EEPROM), nothing readable (PIC)
    kChipMismatch,  // a cell read back other than written
};

// Where a write went wrong: the cell and what it read back.
struct Mismatch {
    uint16_t cell;
    uint16_t read;
};

// Progress of a long step, `done` of `total`.
void ProgressStep(uint32_t done, uint32_t total);

// 24Cxx: the whole device into `out`; every cell of `image` written (page
// by page, acknowledge polling for the write cycle) and read back.
ChipResult EepromRead(Image *out);
// The address of the first 256-byte block whose device address gets no
// acknowledge, or -1 when every block of `d` answers. Writes nothing.
int32_t EepromMissingBlock(const Device *d);
ChipResult EepromWrite(const Image *image, Image *scratch, Mismatch *m);
// The cells at which the device refused data (write protection), or -1.
extern int32_t EepromRefusedAt;

// PIC16F84A in program/verify mode.
ChipResult PicRead(Image *out);
// Bulk erase of program memory, data memory and configuration.
ChipResult PicErase();
// Erase, then every given cell programmed and verified as it is written;
// the configuration word last.
ChipResult PicWrite(const Image *image, Mismatch *m);
