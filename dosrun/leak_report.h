// --leaks: the interrupt vectors and the DOS memory blocks in use, taken
// at the start and compared at the end. Free blocks are not compared: with
// the same blocks in use the free ones are the same, once DOS joins them.
#pragma once
#include <cstdint>
#include <vector>

#include "emu/machine/machine.h"

namespace dosrun {

using namespace emu;

struct Resident {
    std::vector<uint32_t> vectors;
    std::vector<McbInfo> used;
};

Resident resident_state(const Machine& m);
// What differs, on stderr.
void report_leaks(const Resident& start, const Resident& end);

}  // namespace dosrun
