// 24C01 ... 24C16 over I2C.
//
// The control byte is 1010 b2 b1 b0 R/W: for the 24C04/08/16 the b bits
// carry the block (address bits 10-8); the 24C01/02 take their address
// pins, which the programmer ties low. Then one word-address byte. Writes
// go a page at a time (the device's page: 2, 8 or 16 bytes), each STOP
// starting the chip's self-timed write cycle, during which it does not
// acknowledge its address: acknowledge polling ends the wait as soon as the
// chip is back, and gives up after kPollLimitUs.
//
// A smaller chip than the device named answers only its own blocks: its A
// pins, tied low, must match the bits that a larger device uses for the
// block. EepromMissingBlock finds that before anything is written.
#include "pgxprog/chip.h"
#include "pgxprog/clock.h"
#include "pgxprog/i2c.h"

// Twice the slowest write cycle of any datasheet (10 ms).
static const uint32_t kPollLimitUs = 20000;

int32_t EepromRefusedAt = -1;

static uint8_t Control(uint16_t address, bool read) { return (uint8_t)(0xA0 | (address >> 7 & 0x0E) | (read ? 1 : 0)); }

// START and the control byte for writing, repeated until the chip
// acknowledges (acknowledge polling).
static bool Select(uint16_t address)
{
    ClockLapStart();
    for (;;) {
        I2cStart();
        if (I2cWrite(Control(address, false)))
            return true;
        if (ClockLapUs() > kPollLimitUs) {
            I2cStop();
            return false;
        }
    }
}

// Reads `count` bytes from `address` on (inside one block) into the image.
static bool ReadBlock(Image *out, uint16_t address, uint16_t count)
{
    if (!Select(address) || !I2cWrite((uint8_t)address)) {
        I2cStop();
        return false;
    }
    I2cStart();
    if (!I2cWrite(Control(address, true))) {
        I2cStop();
        return false;
    }
    for (uint16_t i = 0; i < count; i++)
        out->cell[address + i] = I2cRead(i + 1 < count);
    I2cStop();
    return true;
}

// Block 0 is asked only when another block is silent (no chip at all, or
// a smaller one): a device of one block costs nothing, and an absent chip
// is found by the first transfer anyway, before it writes.
int32_t EepromMissingBlock(const Device *d)
{
    for (uint16_t a = 256; a < d->cells; a += 256) {
        if (Select(a)) {
            I2cStop();
            continue;
        }
        if (!Select(0))
            return 0;
        I2cStop();
        return a;
    }
    return -1;
}

ChipResult EepromRead(Image *out)
{
    const uint16_t size = out->device->cells;
    const uint16_t block = size < 256 ? size : 256;
    for (uint16_t a = 0; a < size; a += block) {
        ProgressStep(a, size);
        if (!ReadBlock(out, a, block))
            return kChipNoAnswer;
    }
    ProgressStep(size, size);
    return kChipOk;
}

static bool WritePage(const Image *image, uint16_t address, uint8_t count)
{
    if (!Select(address))
        return false;
    if (!I2cWrite((uint8_t)address)) {
        I2cStop();
        return false;
    }
    for (uint8_t i = 0; i < count; i++)
        if (!I2cWrite((uint8_t)image->cell[address + i])) {
            if (EepromRefusedAt < 0)
                EepromRefusedAt = address + i;
            break;
        }
    I2cStop();
    return true;
}

ChipResult EepromWrite(const Image *image, Image *scratch, Mismatch *m)
{
    const Device *d = image->device;
    const uint16_t size = d->cells;
    EepromRefusedAt = -1;
    for (uint16_t a = 0; a < size; a += d->page) {
        ProgressStep(a, size);
        if (!WritePage(image, a, d->page))
            return kChipNoAnswer;
    }
    // The read-back waits for the last write cycle through its polling.
    ProgressVerifying();
    for (uint16_t a = 0; a < size; a += 256) {
        ProgressStep(a, size);
        if (!ReadBlock(scratch, a, size < 256 ? size : 256))
            return kChipNoAnswer;
    }
    ProgressStep(size, size);
    for (uint16_t c = 0; c < size; c++)
        if (scratch->cell[c] != image->cell[c]) {
            m->cell = c;
            m->read = scratch->cell[c];
            return kChipMismatch;
        }
    return kChipOk;
}
