// Interval-timer waits (see clock.h).
#include "pgxprog/clock.h"
#include "rt/pc.h"
#include "rt/ports.h"

uint8_t ClockStep = 2;

// One read pair; the low byte.
static uint8_t ReadLow()
{
    uint8_t low = inb(pit::kChannel0);
    (void)inb(pit::kChannel0);
    return low;
}

static uint16_t ReadCount()
{
    uint8_t low = inb(pit::kChannel0);
    return (uint16_t)(inb(pit::kChannel0) << 8 | low);
}

void ClockStart()
{
    ClockStep = 2;
    for (unsigned i = 0; i < 64; i++)
        if (ReadLow() & 1) {
            ClockStep = 1;
            return;
        }
}

Stamp ClockStamp() { return ReadLow(); }

uint8_t ClockCountsNs(uint16_t ns)
{
    // 1,193,182 Hz: 838.1 ns per clock (taken as 1,194 clocks per ms to
    // round up), then one clock more for the read that may come just after
    // the count changed.
    uint16_t clocks = (uint16_t)(((uint32_t)ns * 1194u + 999999u) / 1000000u + 1);
    return (uint8_t)(clocks * ClockStep);
}

void ClockWaitSince(Stamp since, uint8_t counts)
{
    while ((uint8_t)(since - ReadLow()) < counts) {
    }
}

void ClockWaitUs(uint32_t us)
{
    // Clocks, rounded up, plus one for the first read; then counts.
    uint32_t need = ((us * 19091u + 15999u) / 16000u + 1) * ClockStep;
    uint32_t fallen = 0;
    uint8_t last = ReadLow();
    while (fallen < need) {
        uint8_t now = ReadLow();
        fallen += (uint8_t)(last - now);
        last = now;
    }
}

static uint16_t LapLast;
static uint32_t LapCounts;

void ClockLapStart()
{
    LapLast = ReadCount();
    LapCounts = 0;
}

uint32_t ClockLapUs()
{
    uint16_t now = ReadCount();
    uint16_t fall = (uint16_t)(LapLast - now);
    // A torn read (the low byte wrapped between the two reads) can look
    // like a rise; count nothing for it.
    if (fall < 0x8000)
        LapCounts += fall;
    LapLast = now;
    return LapCounts * 838u / (1000u * ClockStep);
}
