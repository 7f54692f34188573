// Exact conversions between virtual time and the clocks the PC's
// peripheral chips count. All of them go through 128-bit intermediates so
// that hours of virtual time at picosecond resolution stay exact.
#pragma once
#include <cstdint>

#include "emu/machine/io_device.h"

namespace emu {

// Picoseconds times a clock rate needs more than 64 bits (a g++ extension).
__extension__ typedef unsigned __int128 Uint128;

// The interval timer's input: 14.31818 MHz / 12.
constexpr uint64_t kPitHz = 1193182;

// The UART's crystal on a PC serial card; the baud generator divides it by
// 16 times the divisor latch.
constexpr uint64_t kUartClockHz = 1843200;

// Whole timer input clocks that have elapsed at `t`: floor(t * f / 1 s).
inline uint64_t PitClocksAt(Picos t) {
    return static_cast<uint64_t>(static_cast<Uint128>(t) * kPitHz / kPicosPerSecond);
}

// The first instant at which `clocks` timer clocks have elapsed:
// ceil(clocks * 1 s / f), so that PitClocksAt(PitClockTime(n)) == n.
inline Picos PitClockTime(uint64_t clocks) {
    Uint128 num = static_cast<Uint128>(clocks) * kPicosPerSecond;
    return static_cast<Picos>((num + kPitHz - 1) / kPitHz);
}

// Time from the start of a serial frame to the end of `half_bits` half bit
// cells at the given divisor (0 in the latch counts as 65,536). One bit cell
// is 16 * divisor crystal periods; 115,200 bit/s at divisor 1 gives
// 8,680,555 ps per bit.
inline Picos UartHalfBitsTime(uint32_t divisor, uint32_t half_bits) {
    if (divisor == 0)
        divisor = 65536;
    Uint128 num = static_cast<Uint128>(half_bits) * divisor * 8 * kPicosPerSecond;
    return static_cast<Picos>(num / kUartClockHz);
}

}  // namespace emu
