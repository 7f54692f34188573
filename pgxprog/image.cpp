// Devices and the cell image (see image.h).
#include "pgxprog/image.h"

// An EEPROM name's page is the smallest of the parts sold under that name
// (a page written larger than the part's wraps onto its own start):
//   24C01, 24C02    8   Atmel AT24C01A/02 (doc 0180), Atmel AT24C01C/02C;
//                       ST M24C01/02 take 16
//   24C04 ... 24C16 16  Atmel (doc 0180), ST M24Cxx (doc 5067)
//   24C01A, 24C02A  2   Microchip 24C01A/02A (DS11183D); Atmel AT24C01A
//                       (doc 0180) takes 8
//   24C04A          8   Microchip 24C04A (DS11183D); Atmel's 4K parts take 16
// clang-format off
const Device kDevices[kDeviceCount] = {
    {"24C01", kEeprom, 128, 8},
    {"24C02", kEeprom, 256, 8},
    {"24C04", kEeprom, 512, 16},
    {"24C08", kEeprom, 1024, 16},
    {"24C16", kEeprom, 2048, 16},
    {"24C01A", kEeprom, 128, 2},
    {"24C02A", kEeprom, 256, 2},
    {"24C04A", kEeprom, 512, 8},
    {"16F84A", kPic, kPicCells, 0},
};
// clang-format on

static char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

const Device *DeviceByName(const char *name)
{
    for (const Device *d = kDevices; d != kDevices + kDeviceCount; d++) {
        unsigned i = 0;
        while (d->name[i] && Upper(name[i]) == d->name[i])
            i++;
        if (!d->name[i] && !name[i])
            return d;
    }
    return nullptr;
}

uint16_t ImageErasedValue(const Device *device, uint16_t cell)
{
    return device->kind == kPic && cell < kPicDataCell ? kPicErasedWord : 0xFF;
}

void ImageClear(Image *image, const Device *device)
{
    image->device = device;
    for (uint16_t i = 0; i < kMaxCells; i++)
        image->cell[i] = ImageErasedValue(device, i);
    for (unsigned i = 0; i < sizeof image->given; i++)
        image->given[i] = image->byte_given[0][i] = image->byte_given[1][i] = 0;
}

bool ImageGiven(const Image *image, uint16_t cell) { return image->given[cell >> 3] >> (cell & 7) & 1; }

// The cell holding PIC word address w, or -1.
static int PicCell(uint32_t w)
{
    if (w < kPicProgramWords)
        return (int)w;
    if (w >= 0x2000 && w < 0x2000 + kPicIdWords)
        return (int)(kPicIdCell + (w - 0x2000));
    if (w == 0x2007)
        return kPicConfigCell;
    if (w >= 0x2100 && w < 0x2100 + kPicDataBytes)
        return (int)(kPicDataCell + (w - 0x2100));
    return -1;
}

HexError ImageStore(void *context, uint32_t address, uint8_t value)
{
    Image *image = (Image *)context;
    const Device *d = image->device;
    int cell;
    uint16_t v;
    if (d->kind == kEeprom) {
        if (address >= d->cells)
            return kHexOutside;
        cell = (int)address;
        v = value;
    } else {
        cell = PicCell(address >> 1);
        if (cell < 0)
            return kHexOutside;
        v = image->cell[cell];
        if (!(address & 1)) {
            v = (uint16_t)((v & 0xFF00) | value);
        } else {
            if (value > (cell >= kPicDataCell ? 0 : 0x3F))
                return kHexValue;
            v = (uint16_t)((v & 0x00FF) | value << 8);
        }
    }
    // The file byte as given before, if it was.
    unsigned high = d->kind == kPic ? (address & 1) : 0;
    uint8_t *byte_given = &image->byte_given[high][cell >> 3], bit = (uint8_t)(1 << (cell & 7));
    if ((*byte_given & bit) && (uint8_t)(image->cell[cell] >> (8 * high)) != value)
        return kHexTwice;
    *byte_given = (uint8_t)(*byte_given | bit);
    image->cell[cell] = v;
    image->given[cell >> 3] = (uint8_t)(image->given[cell >> 3] | bit);
    return kHexOk;
}

uint16_t ImageCellAddress(const Device *device, uint16_t cell)
{
    if (device->kind == kEeprom || cell < kPicIdCell)
        return cell;
    if (cell < kPicConfigCell)
        return (uint16_t)(0x2000 + cell - kPicIdCell);
    if (cell == kPicConfigCell)
        return 0x2007;
    return (uint16_t)(0x2100 + cell - kPicDataCell);
}

uint16_t ImageFileAddress(const Device *device, uint16_t cell)
{
    uint16_t a = ImageCellAddress(device, cell);
    return device->kind == kPic ? (uint16_t)(a * 2) : a;
}

uint8_t ImageFileBytes(const Device *device) { return device->kind == kPic ? 2 : 1; }
