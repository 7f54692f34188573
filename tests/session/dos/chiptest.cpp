// CHIPTEST: a test-only client of the resident PGX21 that writes a few cells
// of the chip behind the programmer and reads them back, through SETPIN and
// GETPIN alone, the way programming software works a chip.
//
//   CHIPTEST EEPROM   a 24C02: a page write of 4 bytes at 10h, acknowledge
//                     polling, a random read of them back
//   CHIPTEST PIC      a PIC16F84A: program words 0..2 and data byte 3, each
//                     read back after its programming cycle
//
//   CHIPTEST VCCHIGH  a 24C02: the bus left idle (SDA and SCL high), then
//                     SETPIN(VCC), whose probe writes DTR and RTS low at once
//   CHIPTEST CLOCKPINS a 24C02: a START on SDA/SCL, then the device address
//                     sent with DATA/CLOCK, whose pulse raises RTS in the same
//                     write that sets DTR
// The last two show what the driver's pins cannot do on an I2C bus; they
// print "DONE".
//
// Prints "EEPROM OK" / "PIC OK" and exits 0, or names the first mismatch
// and exits 1; exit 2 when no driver answers. Waits come from the driver
// itself: every SETPIN on SDA ends with one BitWait of at least 7.5 us, so
// SETPIN(SDA, 1) repeated while the lines rest is a wait with no timer code
// here (DATA and SDA are the same line, which the PIC only samples at a
// CLOCK fall).
#include "pgxprog/link.h"
#include "rt/dos.h"
#include "rt/rt.h"

static void put(const char* s) {
    uint16_t n = 0;
    while (s[n])
        n++;
    dos_write(1, s, n);
}

static void put_hex(uint16_t v) {
    char buf[5];
    for (int i = 0; i < 4; i++) {
        uint8_t d = (v >> (12 - 4 * i)) & 15;
        buf[i] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
    }
    buf[4] = 0;
    put(buf);
}

// At least `bitwaits` x 7.5 us, the lines left as they are but DTR high.
static void pause(uint16_t bitwaits) {
    for (uint16_t i = 0; i < bitwaits; i++)
        SetPin(PinSda, 1);
}
static const uint16_t kTenMs = 1400;  // 1,400 BitWaits >= 10.5 ms

// ---- I2C on SDA/SCL ---------------------------------------------------------

static void i2c_start() {
    SetPin(PinSda, 1);
    SetPin(PinScl, 1);
    SetPin(PinSda, 0);
    SetPin(PinScl, 0);
}

static void i2c_stop() {
    SetPin(PinSda, 0);
    SetPin(PinScl, 1);
    SetPin(PinSda, 1);
}

static bool i2c_bit(bool out) {
    SetPin(PinSda, out);
    SetPin(PinScl, 1);
    bool in = GetPin(PinSda) != 0;
    SetPin(PinScl, 0);
    return in;
}

// True when the chip acknowledged.
static bool i2c_write(uint8_t b) {
    for (int i = 7; i >= 0; i--)
        i2c_bit((b >> i) & 1);
    return !i2c_bit(true);
}

static uint8_t i2c_read(bool ack) {
    uint8_t b = 0;
    for (int i = 0; i < 8; i++)
        b = (uint8_t)(b << 1 | i2c_bit(true));
    i2c_bit(!ack);
    return b;
}

static const uint8_t kEepromData[4] = {0x12, 0x34, 0xA5, 0x5A};

static bool eeprom_session() {
    SetPin(PinVcc, 1);
    i2c_start();
    bool ok = i2c_write(0xA0) && i2c_write(0x10);
    for (int i = 0; ok && i < 4; i++)
        ok = i2c_write(kEepromData[i]);
    i2c_stop();
    if (!ok) {
        put("EEPROM write not acknowledged\r\n");
        return false;
    }
    // Acknowledge polling: the chip answers once its write cycle is over.
    uint16_t polls = 0;
    for (;;) {
        i2c_start();
        if (i2c_write(0xA0))
            break;
        i2c_stop();
        if (++polls == 2000) {
            put("EEPROM busy for ever\r\n");
            return false;
        }
    }
    ok = i2c_write(0x10);
    i2c_start();
    ok = ok && i2c_write(0xA1);
    for (int i = 0; ok && i < 4; i++) {
        uint8_t b = i2c_read(i < 3);
        if (b != kEepromData[i]) {
            put("EEPROM cell ");
            put_hex((uint16_t)(0x10 + i));
            put(" reads ");
            put_hex(b);
            put("\r\n");
            ok = false;
        }
    }
    i2c_stop();
    SetPin(PinScl, 0);  // SCL low before anyone powers the chip up again
    if (ok)
        put("EEPROM OK\r\n");
    return ok;
}

// ---- the PIC's serial programming on DATA/CLOCK ---------------------------

static void pic_bit(bool b) {
    SetPin(PinData, b);
    SetPin(PinClock, 1);
    SetPin(PinClock, 0);
}

static void pic_command(uint8_t code) {
    for (int i = 0; i < 6; i++)
        pic_bit((code >> i) & 1);
}

static void pic_load(uint16_t word) {
    uint32_t frame = (uint32_t)(word & 0x3FFF) << 1;
    for (int i = 0; i < 16; i++)
        pic_bit((frame >> i) & 1);
}

static uint16_t pic_read() {
    uint32_t frame = 0;
    for (int i = 0; i < 16; i++) {
        SetPin(PinClock, 1);
        frame |= (uint32_t)(GetPin(PinData) & 1) << i;
    }
    return (uint16_t)((frame >> 1) & 0x3FFF);
}

enum : uint8_t {
    kLoadProgram = 0x02,
    kLoadData = 0x03,
    kReadProgram = 0x04,
    kReadData = 0x05,
    kIncrement = 0x06,
    kBeginEraseProgram = 0x08,
};

static const uint16_t kPicWords[3] = {0x2805, 0x0123, 0x3FFE};

static bool pic_check(const char* what, uint16_t got, uint16_t want) {
    if (got == want)
        return true;
    put("PIC ");
    put(what);
    put(" reads ");
    put_hex(got);
    put(" not ");
    put_hex(want);
    put("\r\n");
    return false;
}

static bool pic_session() {
    SetPin(PinVcc, 1);  // probe; the first bit clocked raises VPP
    bool ok = true;
    for (int i = 0; ok && i < 3; i++) {
        pic_command(kLoadProgram);
        pic_load(kPicWords[i]);
        pic_command(kBeginEraseProgram);
        pause(kTenMs);
        pic_command(kReadProgram);
        ok = pic_check("program word", pic_read(), kPicWords[i]);
        pic_command(kIncrement);
    }
    if (ok) {
        pic_command(kLoadData);
        pic_load(0x00C3);
        pic_command(kBeginEraseProgram);
        pause(kTenMs);
        pic_command(kReadData);
        ok = pic_check("data byte", pic_read(), 0x00C3);
    }
    SetPin(PinVcc, 1);  // VPP off: out of program mode
    if (ok)
        put("PIC OK\r\n");
    return ok;
}

static void vcc_with_bus_idle() {
    SetPin(PinVcc, 1);
    SetPin(PinSda, 1);
    SetPin(PinScl, 1);
    SetPin(PinVcc, 1);
    put("DONE\r\n");
}

static void address_on_clock_pins() {
    SetPin(PinVcc, 1);
    i2c_start();
    for (int i = 7; i >= 0; i--)
        pic_bit((0xA0 >> i) & 1);
    SetPin(PinClock, 1);
    GetPin(PinData);  // the acknowledge
    SetPin(PinVcc, 1);
    put("DONE\r\n");
}

int main() {
    char arg[8];
    rt_arg(0, arg, sizeof arg);
    if (LinkOpen() != kLinkOk) {
        put("No PGX21\r\n");
        return 2;
    }
    if (arg[0] == 'V')
        return vcc_with_bus_idle(), 0;
    if (arg[0] == 'C')
        return address_on_clock_pins(), 0;
    if (arg[0] == 'E')
        return eeprom_session() ? 0 : 1;
    if (arg[0] == 'P')
        return pic_session() ? 0 : 1;
    put("usage: CHIPTEST EEPROM|PIC\r\n");
    return 1;
}
