// 24C01 ... 24C16 over I2C.
//
// The control byte is 1010 b2 b1 b0 R/W: for the 24C04/08/16 the b bits
// carry the block (address bits 10-8); the 24C01/02 take their address
// pins, which the programmer ties low. Then one word-address byte. Writes
// go a page at a time (8 bytes on the 24C01/02, 16 on the others), each
// STOP starting the chip's self-timed write cycle, during which it does not
// acknowledge its address: acknowledge polling ends the wait as soon as the
// chip is back, and gives up after kPollLimitUs.
#include "pgxprog/chip.h"
#include "pgxprog/clock.h"
#include "pgxprog/i2c.h"

// Twice the slowest write cycle of any datasheet (10 ms).
static const uint32_t kPollLimitUs = 20000;

int32_t EepromRefusedAt = -1;

static uint8_t control(uint16_t address, bool read)
{
    return (uint8_t)(0xA0 | (address >> 7 & 0x0E) | (read ? 1 : 0));
}

// START and the control byte for writing, repeated until the chip
// acknowledges (acknowledge polling).
static bool select(uint16_t address)
{
    clock_lap_start();
    for (;;) {
        i2c_start();
        if (i2c_write(control(address, false)))
            return true;
        if (clock_lap_us() > kPollLimitUs) {
            i2c_stop();
            return false;
        }
    }
}

// Reads `count` bytes from `address` on (inside one block) into the image.
static bool read_block(Image *out, uint16_t address, uint16_t count)
{
    if (!select(address) || !i2c_write((uint8_t)address)) {
        i2c_stop();
        return false;
    }
    i2c_start();
    if (!i2c_write(control(address, true))) {
        i2c_stop();
        return false;
    }
    for (uint16_t i = 0; i < count; i++)
        out->cell[address + i] = i2c_read(i + 1 < count);
    i2c_stop();
    return true;
}

ChipResult eeprom_read(Image *out)
{
    const uint16_t size = out->device->cells;
    const uint16_t block = size < 256 ? size : 256;
    for (uint16_t a = 0; a < size; a += block) {
        progress_step(a, size);
        if (!read_block(out, a, block))
            return kChipNoAnswer;
    }
    progress_step(size, size);
    return kChipOk;
}

static bool write_page(const Image *image, uint16_t address, uint8_t count)
{
    if (!select(address))
        return false;
    if (!i2c_write((uint8_t)address)) {
        i2c_stop();
        return false;
    }
    for (uint8_t i = 0; i < count; i++)
        if (!i2c_write((uint8_t)image->cell[address + i])) {
            if (EepromRefusedAt < 0)
                EepromRefusedAt = address + i;
            break;
        }
    i2c_stop();
    return true;
}

ChipResult eeprom_write(const Image *image, Image *scratch, Mismatch *m)
{
    const Device *d = image->device;
    const uint16_t size = d->cells;
    EepromRefusedAt = -1;
    for (uint16_t a = 0; a < size; a += d->page) {
        progress_step(a, 2u * size);
        if (!write_page(image, a, d->page))
            return kChipNoAnswer;
    }
    // The read-back waits for the last write cycle through its polling.
    for (uint16_t a = 0; a < size; a += 256) {
        progress_step(size + a, 2u * size);
        if (!read_block(scratch, a, size < 256 ? size : 256))
            return kChipNoAnswer;
    }
    progress_step(2u * size, 2u * size);
    for (uint16_t c = 0; c < size; c++)
        if (scratch->cell[c] != image->cell[c]) {
            m->cell = c;
            m->read = scratch->cell[c];
            return kChipMismatch;
        }
    return kChipOk;
}
