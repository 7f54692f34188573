// The devices PGXPROG knows and a device's memory as the program holds it:
// one array of cells with a mask of the cells a file gave. Builds for DOS
// and for the host.
//
// Cells and file addresses:
//   24Cxx     cell a = EEPROM byte a, file byte address a (0 ... size - 1)
//   16F84A    the 8-bit merged layout: word w at byte addresses 2w (low
//             byte) and 2w + 1 (high byte, 6 bits)
//             cells 0-1023      program memory, words 0000h-03FFh
//             cells 1024-1027   ID locations, words 2000h-2003h (4000h)
//             cell 1028         configuration word 2007h (400Eh)
//             cells 1029-1092   data EEPROM 00h-3Fh, words 2100h-213Fh
//                               (4200h), one byte in the low byte
#pragma once
#include <stdint.h>
#include "pgxprog/hex.h"

enum DeviceKind : uint8_t { kEeprom, kPic };

struct Device {
    const char *name;  // as typed on the command line
    DeviceKind kind;
    uint16_t cells;
    uint8_t page;  // EEPROM page size in bytes
};

extern const Device kDevices[];
constexpr unsigned kDeviceCount = 9;

// The device named `name`, in any case; nullptr when there is none.
const Device *DeviceByName(const char *name);

// The 16F84A's cells.
enum : uint16_t {
    kPicProgramWords = 1024,
    kPicIdCell = 1024,
    kPicIdWords = 4,
    kPicConfigCell = 1028,
    kPicDataCell = 1029,
    kPicDataBytes = 64,
    kPicCells = 1093,
    kPicErasedWord = 0x3FFF,
};

constexpr unsigned kMaxCells = 2048;

struct Image {
    const Device *device;
    uint16_t cell[kMaxCells];
    uint8_t given[kMaxCells / 8];
    uint8_t byte_given[2][kMaxCells / 8];  // a cell's low (EEPROM: only) and high file byte
};

// Every cell erased (FFh bytes, 3FFFh words), none given.
void ImageClear(Image *image, const Device *device);
uint16_t ImageErasedValue(const Device *device, uint16_t cell);
bool ImageGiven(const Image *image, uint16_t cell);

// The HEX sink (context: the Image). A program or ID word whose high byte
// holds more than 6 bits, and a data EEPROM word whose high byte is not 0,
// are kHexValue; a file byte given again with another value is kHexTwice.
HexError ImageStore(void *image, uint32_t address, uint8_t value);

// The file byte address of a cell's low byte, and how many bytes it takes
// in the file (1 for EEPROM bytes, 2 for PIC words).
uint16_t ImageFileAddress(const Device *device, uint16_t cell);
uint8_t ImageFileBytes(const Device *device);

// The address a message names for a cell: the EEPROM byte address, the PIC
// word address (0000h-03FFh, 2000h-2007h, 2100h-213Fh).
uint16_t ImageCellAddress(const Device *device, uint16_t cell);
