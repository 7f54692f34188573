// The known screens the capture tests draw and expect back: screen n is
// 4000 bytes in which every cell differs from its neighbours and from the
// same cell of the next screens, characters and attributes over all 256
// values (00h and 1Ah among them). Shared by CAPDRAW (DOS) and the host
// tests.
#pragma once
#include <stdint.h>

static inline uint8_t capture_pattern_byte(unsigned n, unsigned i) {
    unsigned cell = i / 2;
    if (i % 2 == 0)
        return (uint8_t)(cell * 7 + n * 31);
    return (uint8_t)(cell / 80 * 16 + cell % 80 + n * 5);
}
