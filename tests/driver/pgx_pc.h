// An emulated PC set up for PGX21: the programmer on COM1 (3F8h) with a
// chip behind it, COM2 (2F8h) a UART with nothing on its connector, COM3
// and COM4 absent from the BIOS table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/chips/programmer_model.h"
#include "emu/chips/programmer_target.h"
#include "emu/devices/uart.h"
#include "emu/machine/machine.h"
#include "tests/common/link_map.h"

#ifndef PGX21_EXE
#error "PGX21_EXE must name the executable under test"
#endif

namespace driver_test {

using common_test::LinkMap;

class PgxPc {
public:
    explicit PgxPc(const emu::Profile& profile = emu::Profile::at8())
        : m(profile), com1(m.com(1)), map(std::string(PGX21_EXE) + ".map") {
        com1.attach(&programmer);
        programmer.set_target(&chip);
        const uint16_t com_base[] = {0x3F8, 0x2F8, 0, 0};  // COM1 to COM4 in the BIOS data area
        for (uint32_t n = 0; n < 4; n++)
            m.mem().ww(emu::bda::kComBase + 2 * n, com_base[n]);
        vector52_before = m.mem().vector(0x52);
    }

    // Runs PGX21 with `args` to its end.
    emu::RunResult pgx(const std::string& args) {
        emu::Limits limits;
        limits.max_time = 10 * emu::kPicosPerSecond;
        return m.run(PGX21_EXE, args, limits);
    }

    // Installs the driver on COM1 and remembers where it lives.
    emu::RunResult install(const std::string& args = "COM1") {
        emu::RunResult r = pgx(args);
        resident_psp = last_child_psp();
        return r;
    }

    // The PSP of a PGX21 that still holds memory (the resident copy): the
    // owner of the program block named PGX21 in the MCB chain, or 0.
    uint16_t last_child_psp() const {
        for (const emu::McbInfo& b : m.dos().mcb_chain())
            if (b.owner == b.seg + 1 && b.name == "PGX21")
                return b.owner;
        return 0;
    }

    uint16_t code_seg() const { return (uint16_t)(resident_psp + 0x10); }
    uint32_t far(const char* symbol) const { return (uint32_t)code_seg() << 16 | map[symbol]; }
    uint16_t word(const char* symbol) const { return m.rw(code_seg(), map[symbol]); }
    uint8_t byte(const char* symbol) const { return m.rb(code_seg(), map[symbol]); }

    // A NUL-terminated name in the client's memory, below the part of the
    // client block that serves as its stack; gives its offset.
    uint16_t put_name(const std::string& name, uint16_t off = 0x0020) {
        std::vector<uint8_t> bytes(name.begin(), name.end());
        bytes.push_back(0);
        m.write(m.client().seg(), off, bytes);
        return off;
    }

    // Interrupt 52h from the client with ES:SI at `name`.
    emu::CallResult service(uint16_t ax, const std::string& name, emu::Regs in = {}) {
        emu::Regs::set16(in.eax, ax);
        in.es = m.client().seg();
        emu::Regs::set16(in.esi, put_name(name));
        return m.client().call_interrupt(0x52, in);
    }

    emu::CallResult far_call(uint32_t target, const std::vector<uint16_t>& args) {
        emu::Limits limits;
        limits.max_time = 2 * emu::kPicosPerSecond;
        return m.client().far_call((uint16_t)(target >> 16), (uint16_t)target, args, emu::Regs{}, limits);
    }

    emu::Machine m;
    emu::Uart& com1;
    emu::ProgrammerModel programmer;
    emu::ShiftRegisterTarget chip;
    LinkMap map;
    uint16_t resident_psp = 0;
    uint32_t vector52_before = 0;  // interrupt 52h as the PC came up
};

}  // namespace driver_test
