// Host stand-in for the far-memory accessors, so that the keyword lookup
// can be built and tested on the host: far memory is a plain 1 MiB array.
#pragma once
#include <stdint.h>

struct FarPtr {
    uint16_t off;
    uint16_t seg;
};

extern uint8_t HostFarMemory[0x100000];

static inline uint8_t rdfs8(uint16_t seg, uint16_t off) { return HostFarMemory[((uint32_t)seg * 16 + off) & 0xFFFFF]; }
