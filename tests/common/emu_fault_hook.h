// The int 21h fault hook (fault_hook.S) in the emulated PC's memory: the
// flat image FAULT_HOOK_BIN loaded at offset 0 of a segment, int 21h
// pointed at it, and armed from the host as KEYFEED arms it in DOSBox.
#pragma once
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "emu/machine/machine.h"
#include "tests/common/fault_hook.h"

#ifndef FAULT_HOOK_BIN
#error "FAULT_HOOK_BIN must name the fault hook's flat image"
#endif

namespace faulthook {

class EmuHook {
public:
    // Loads the hook at seg:0000 and makes it the int 21h handler, passing
    // on to the one before.
    EmuHook(emu::Machine& m, uint16_t seg) : m_(m), seg_(seg) {
        std::ifstream in(FAULT_HOOK_BIN, std::ios::binary);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (image.size() <= sizeof(Block))
            throw std::runtime_error("no fault hook image in " FAULT_HOOK_BIN);
        m_.write(seg_, 0, image);
        const uint32_t old = m.mem().vector(0x21);
        block_.old_off = (uint16_t)old;
        block_.old_seg = (uint16_t)(old >> 16);
        store();
        m_.mem().set_vector(0x21, seg_, FAULT_HOOK_ENTRY);
    }

    // Arms the hook for calls of function `ah` (and AL = `al` with kMatchAl).
    void arm(Kind kind, uint8_t ah, uint16_t code = 0, uint8_t mode = kNext, uint8_t al = 0) {
        block_.kind = kind;
        block_.ah = ah;
        block_.code = code;
        block_.al = al;
        block_.mode = mode;
        store();
    }

    // Points int 21h back where it pointed before the hook.
    void remove() { m_.mem().set_vector(0x21, block_.old_seg, block_.old_off); }

private:
    void store() {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&block_);
        m_.write(seg_, 0, std::vector<uint8_t>(p, p + sizeof block_));
    }

    emu::Machine& m_;
    uint16_t seg_;
    Block block_{};
};

}  // namespace faulthook
