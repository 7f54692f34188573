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
// The step now reads back what was written: the figure says "Verifying".
void ProgressVerifying();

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
// What the chip reads at 2006h: 0560h plus the revision for a 16F84A.
uint16_t PicDeviceId();
enum : uint16_t { kPic16f84aId = 0x0560, kPicIdMask = 0x3FE0 };
ChipResult PicRead(Image *out);
// Erase of program memory, IDs, configuration and data memory.
ChipResult PicErase();
// Erase, then every cell programmed (cells the image leaves erased are
// left so) and read back into `back` as it is written; the configuration
// word last, and only when everything before it verified. kChipMismatch
// when any cell of `back` differs from `image`.
ChipResult PicWrite(const Image *image, Image *back);
// Set by PicWrite when it left the configuration word unwritten.
extern bool PicConfigWithheld;
