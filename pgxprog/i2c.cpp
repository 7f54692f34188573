// I2C on SDA/SCL (see i2c.h).
#include "pgxprog/i2c.h"
#include "pgxprog/clock.h"
#include "pgxprog/link.h"

// The driver's own wait after each change of SDA or SCL before SETPIN
// comes back: the count falls by at least 18 (its bit wait), in either
// timer mode. We wait, measured from that return, what a rule needs
// beyond it.
static const uint8_t kDriverSettleCounts = 18;

// Waits in timer counts for the current mode, beyond the driver's.
static uint8_t HighCounts, LowCounts, StartSetupCounts, DataSetupCounts;
// Whether any rule needs a wait of ours at all; if not, no time is spent
// reading the timer.
static bool Timed;

// The levels we last set, and when the last SETPIN on each came back.
static bool SdaLevel, SclLevel, BusIdle;
static Stamp SdaAt, SclAt;

static uint8_t BeyondDriver(uint16_t ns)
{
    uint8_t need = ClockCountsNs(ns);
    return need > kDriverSettleCounts ? (uint8_t)(need - kDriverSettleCounts) : 0;
}

// Expanded in place: a bit costs a few instructions more on a slow PC
// otherwise.
static inline __attribute__((always_inline)) void SetSda(bool level)
{
    if (SdaLevel == level)
        return;
    SetPin(PinSda, level);
    if (Timed)
        SdaAt = ClockStamp();
    SdaLevel = level;
}

static inline __attribute__((always_inline)) void SetScl(bool level)
{
    SetPin(PinScl, level);
    if (Timed)
        SclAt = ClockStamp();
    SclLevel = level;
}

static inline __attribute__((always_inline)) void WaitSince(Stamp since, uint8_t counts)
{
    if (counts)
        ClockWaitSince(since, counts);
}

// SCL up: tLOW after it fell, tSU:DAT after the data changed.
static inline __attribute__((always_inline)) void SclRise()
{
    if (Timed) {
        WaitSince(SclAt, LowCounts);
        WaitSince(SdaAt, DataSetupCounts);
    }
    SetScl(true);
}

// SCL down, tHIGH after it rose.
static inline __attribute__((always_inline)) void SclFall()
{
    if (Timed)
        WaitSince(SclAt, HighCounts);
    SetScl(false);
}

void I2cBegin()
{
    HighCounts = BeyondDriver(4000);
    LowCounts = BeyondDriver(4700);
    StartSetupCounts = BeyondDriver(4700);
    DataSetupCounts = BeyondDriver(250);
    Timed = HighCounts || LowCounts || StartSetupCounts || DataSetupCounts;
    SdaLevel = false;
    SetSda(true);
    SetScl(true);
    BusIdle = true;
}

void I2cStart()
{
    if (!BusIdle) {
        // A repeated START: SDA up while SCL is low, then SCL up.
        SetSda(true);
        SclRise();
    }
    // tSU:STA (and tBUF after a STOP) before SDA falls with SCL high.
    WaitSince(SclAt, StartSetupCounts);
    WaitSince(SdaAt, StartSetupCounts);
    SetSda(false);
    // tHD:STA before the first clock falls.
    WaitSince(SdaAt, HighCounts);
    SetScl(false);
    BusIdle = false;
}

void I2cStop()
{
    SetSda(false);
    SclRise();
    // tSU:STO, then SDA rises with SCL high; tBUF runs from here.
    WaitSince(SclAt, StartSetupCounts);
    SetSda(true);
    BusIdle = true;
}

static void WriteBit(bool bit)
{
    SetSda(bit);
    SclRise();
    SclFall();
}

static bool ReadBit()
{
    SetSda(true);
    SclRise();
    bool bit = GetPin(PinSda) != 0;
    SclFall();
    return bit;
}

bool I2cWrite(uint8_t byte)
{
    for (uint8_t mask = 0x80; mask; mask >>= 1)
        WriteBit(byte & mask);
    return !ReadBit();
}

uint8_t I2cRead(bool more)
{
    uint8_t byte = 0;
    for (unsigned i = 0; i < 8; i++)
        byte = (uint8_t)(byte << 1 | ReadBit());
    WriteBit(!more);
    return byte;
}

bool I2cSdaReleased()
{
    SetSda(true);
    return GetPin(PinSda) != 0;
}
