// The int 21h fault hook (fault_hook.S) in the emulated PC's memory: the
// flat image FAULT_HOOK_BIN loaded at offset 0 of a segment, int 21h
// pointed at it, and armed from the host as KEYFEED arms it in DOSBox.
#pragma once
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "emu/machine.h"
#include "tests/common/fault_hook.h"

#ifndef FAULT_HOOK_BIN
#error "FAULT_HOOK_BIN must name the fault hook's flat image"
#endif

namespace faulthook {

class EmuHook {
public:
    // Loads the hook at seg:0000 and makes it the int 21h handler, passing
    // on to the one before.
    EmuHook(emu::Machine &m, uint16_t seg) : m_(m), seg_(seg), old_(m.vector(0x21))
    {
        std::ifstream in(FAULT_HOOK_BIN, std::ios::binary);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Block b{};
        b.old_off = (uint16_t)old_;
        b.old_seg = (uint16_t)(old_ >> 16);
        std::memcpy(image.data(), &b, sizeof b);
        m_.write(seg_, 0, image);
        m_.set_vector(0x21, seg_, FAULT_HOOK_ENTRY);
    }

    // Arms the hook for calls of function `ah` (and AL = `al` with kMatchAl).
    void arm(Kind kind, uint8_t ah, uint16_t code = 0, uint8_t mode = kNext, uint8_t al = 0)
    {
        Block b{};
        b.old_off = (uint16_t)old_;
        b.old_seg = (uint16_t)(old_ >> 16);
        b.kind = kind;
        b.ah = ah;
        b.code = code;
        b.al = al;
        b.mode = mode;
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&b);
        m_.write(seg_, 0, std::vector<uint8_t>(p, p + sizeof b));
    }

    // Points int 21h back where it pointed before the hook.
    void remove() { m_.set_vector(0x21, (uint16_t)(old_ >> 16), (uint16_t)old_); }

private:
    emu::Machine &m_;
    uint16_t seg_;
    uint32_t old_;
};

}  // namespace faulthook
