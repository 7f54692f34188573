// Interval-timer waits (see clock.h).
#include "pgxprog/clock.h"
#include "rt/ports.h"

static const uint16_t kChannel0 = 0x40;

uint8_t ClockStep = 2;

// One read pair; the low byte.
static uint8_t read_low()
{
    uint8_t low = inb(kChannel0);
    (void)inb(kChannel0);
    return low;
}

static uint16_t read_count()
{
    uint8_t low = inb(kChannel0);
    return (uint16_t)(inb(kChannel0) << 8 | low);
}

void clock_start()
{
    ClockStep = 2;
    for (unsigned i = 0; i < 64; i++)
        if (read_low() & 1) {
            ClockStep = 1;
            return;
        }
}

Stamp clock_stamp() { return read_low(); }

uint8_t clock_counts_ns(uint16_t ns)
{
    // 1,193,182 Hz: 838.1 ns per clock (taken as 1,194 clocks per ms to
    // round up), then one clock more for the read that may come just after
    // the count changed.
    uint16_t clocks = (uint16_t)(((uint32_t)ns * 1194u + 999999u) / 1000000u + 1);
    return (uint8_t)(clocks * ClockStep);
}

void clock_wait_since(Stamp since, uint8_t counts)
{
    while ((uint8_t)(since - read_low()) < counts) {
    }
}

void clock_wait_us(uint32_t us)
{
    // Clocks, rounded up, plus one for the first read; then counts.
    uint32_t need = ((us * 19091u + 15999u) / 16000u + 1) * ClockStep;
    uint32_t fallen = 0;
    uint8_t last = read_low();
    while (fallen < need) {
        uint8_t now = read_low();
        fallen += (uint8_t)(last - now);
        last = now;
    }
}

static uint16_t lap_last;
static uint32_t lap_counts;

void clock_lap_start()
{
    lap_last = read_count();
    lap_counts = 0;
}

uint32_t clock_lap_us()
{
    uint16_t now = read_count();
    uint16_t fall = (uint16_t)(lap_last - now);
    // A torn read (the low byte wrapped between the two reads) can look
    // like a rise; count nothing for it.
    if (fall < 0x8000)
        lap_counts += fall;
    lap_last = now;
    return lap_counts * 838u / (1000u * ClockStep);
}
