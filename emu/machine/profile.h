// Speed profiles of the emulated PC: what one instruction and one port access
// cost in virtual time.
#pragma once
#include <string>
#include <vector>

#include "emu/machine/io_device.h"

namespace emu {

struct Profile {
    std::string name;
    Picos instr_ps;  // every executed instruction (each element of a REP string op counts)
    Picos io_ps;     // every IN/OUT on the ISA bus

    static Profile at8();     // AT-class 286/386SX at 8 MHz
    static Profile dx2_66();  // 486DX2 at 66 MHz
    static Profile p200();    // Pentium 200
    // Looks a profile up by name ("at8", "486dx2", "p200"); false if unknown.
    static bool by_name(const std::string& name, Profile* out);
    static std::vector<std::string> names();
};

}  // namespace emu
