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
static uint8_t t_high, t_low, t_setup_start, t_setup_data;
// Whether any rule needs a wait of ours at all; if not, no time is spent
// reading the timer.
static bool timed;

// The levels we last set, and when the last SETPIN on each came back.
static bool sda, scl, idle;
static Stamp sda_at, scl_at;

static uint8_t beyond_driver(uint16_t ns)
{
    uint8_t need = clock_counts_ns(ns);
    return need > kDriverSettleCounts ? (uint8_t)(need - kDriverSettleCounts) : 0;
}

// Expanded in place: a bit costs a few instructions more on a slow PC
// otherwise.
static inline __attribute__((always_inline)) void set_sda(bool level)
{
    if (sda == level)
        return;
    set_pin(PinSda, level);
    if (timed)
        sda_at = clock_stamp();
    sda = level;
}

static inline __attribute__((always_inline)) void set_scl(bool level)
{
    set_pin(PinScl, level);
    if (timed)
        scl_at = clock_stamp();
    scl = level;
}

static inline __attribute__((always_inline)) void wait_since(Stamp since, uint8_t counts)
{
    if (counts)
        clock_wait_since(since, counts);
}

// SCL up: tLOW after it fell, tSU:DAT after the data changed.
static inline __attribute__((always_inline)) void scl_rise()
{
    if (timed) {
        wait_since(scl_at, t_low);
        wait_since(sda_at, t_setup_data);
    }
    set_scl(true);
}

// SCL down, tHIGH after it rose.
static inline __attribute__((always_inline)) void scl_fall()
{
    if (timed)
        wait_since(scl_at, t_high);
    set_scl(false);
}

void i2c_begin()
{
    t_high = beyond_driver(4000);
    t_low = beyond_driver(4700);
    t_setup_start = beyond_driver(4700);
    t_setup_data = beyond_driver(250);
    timed = t_high || t_low || t_setup_start || t_setup_data;
    sda = false;
    set_sda(true);
    set_scl(true);
    idle = true;
}

void i2c_start()
{
    if (!idle) {
        // A repeated START: SDA up while SCL is low, then SCL up.
        set_sda(true);
        scl_rise();
    }
    // tSU:STA (and tBUF after a STOP) before SDA falls with SCL high.
    wait_since(scl_at, t_setup_start);
    wait_since(sda_at, t_setup_start);
    set_sda(false);
    // tHD:STA before the first clock falls.
    wait_since(sda_at, t_high);
    set_scl(false);
    idle = false;
}

void i2c_stop()
{
    set_sda(false);
    scl_rise();
    // tSU:STO, then SDA rises with SCL high; tBUF runs from here.
    wait_since(scl_at, t_setup_start);
    set_sda(true);
    idle = true;
}

static void write_bit(bool bit)
{
    set_sda(bit);
    scl_rise();
    scl_fall();
}

static bool read_bit()
{
    set_sda(true);
    scl_rise();
    bool bit = get_pin(PinSda) != 0;
    scl_fall();
    return bit;
}

bool i2c_write(uint8_t byte)
{
    for (uint8_t mask = 0x80; mask; mask >>= 1)
        write_bit(byte & mask);
    return !read_bit();
}

uint8_t i2c_read(bool more)
{
    uint8_t byte = 0;
    for (unsigned i = 0; i < 8; i++)
        byte = (uint8_t)(byte << 1 | read_bit());
    write_bit(!more);
    return byte;
}

bool i2c_sda_released()
{
    set_sda(true);
    return get_pin(PinSda) != 0;
}
