// An emulated PC for the programmer link: the machine's interval timer, its
// COM1 UART at 3F8h with the programmer's line model behind it, and PORTTEST, the
// resident test bench that links the real line layer, timer waits and pin
// procedures and serves them on interrupt 60h.
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/link_map.h"
#include "tests/common/marked_registers.h"
#include "emu/devices/pit.h"
#include "emu/chips/programmer_model.h"
#include "emu/chips/programmer_target.h"
#include "emu/devices/uart.h"
#include "emu/machine/machine.h"

#ifndef PORTTEST_EXE
#error "PORTTEST_EXE must name the test bench"
#endif

namespace driver_port_test {

constexpr uint16_t kCom = 0x3F8;
constexpr uint16_t kPit = 0x40;
constexpr uint16_t kDiagPort = 0x80;  // PORTTEST's int 1Ch writes 1Ch here

// PinCodes.
enum : uint16_t { GND = 1, VCC = 2, VPP = 3, DATA = 4, CLOCK = 5, SDA = 6, SCL = 7 };

// PORTTEST's interrupt 60h functions.
enum Fn : uint16_t {
    kSegment = 0,
    kProbe = 1,
    kClockBit = 2,
    kReadCts = 3,
    kSetDtr = 4,
    kSetRts = 5,
    kPhaseSync = 6,
    kPitDelay = 7,
    kBitWait = 8,
    kPitRead = 9,
    kSetpinOff = 10,
    kGetpinOff = 11,
};

using common_test::LinkMap;

// A client's flags: interrupts enabled or not.
inline uint32_t client_flags(bool interrupts_enabled) { return interrupts_enabled ? 0x0202 : 0x0002; }

class PortPc {
public:
    explicit PortPc(const emu::Profile& profile = emu::Profile::at8(), int timer_mode = 3)
        : m(profile), pit(m.pit()), uart(m.com(1)), map(std::string(PORTTEST_EXE) + ".map") {
        pit.set_mode(timer_mode);
        uart.attach(&programmer);
        programmer.set_target(&wiring);
    }

    // Starts the bench with PortBase `port` (hex) and optional "HIGH"; it
    // stays resident.
    bool start(const std::string& args = "3F8") {
        emu::Limits limits;
        limits.max_time = 5 * emu::kPicosPerSecond;
        emu::RunResult r = m.run(PORTTEST_EXE, args, limits);
        if (!r.exited() || r.exit_type != 3)
            return false;
        seg = call(kSegment).regs.ax();
        setpin_off = map["SETPIN"];
        getpin_off = map["GETPIN"];
        return true;
    }

    // One routine through interrupt 60h, with interrupts enabled or
    // disabled while it runs. The client itself runs with `client_if`.
    emu::CallResult call(Fn fn, uint16_t arg = 0, bool interrupts = true, bool client_if = true) {
        emu::Regs in = common_test::marked_registers(client_flags(client_if));
        emu::Regs::set16(in.eax, fn);
        emu::Regs::set16(in.ebx, arg);
        emu::Regs::set16(in.ecx, interrupts ? 1 : 0);
        emu::CallResult r = m.client().call_interrupt(0x60, in, limits());
        last_ok = r.ok();
        return r;
    }
    uint16_t ax(Fn fn, uint16_t arg = 0) { return call(fn, arg).regs.ax(); }

    emu::CallResult setpin(uint16_t pin, uint16_t value, const emu::Regs& in = common_test::marked_registers()) {
        emu::CallResult r = m.client().far_call(seg, setpin_off, {pin, value}, in, limits());
        last_ok = r.ok();
        return r;
    }
    emu::CallResult getpin(uint16_t pin, const emu::Regs& in = common_test::marked_registers()) {
        emu::CallResult r = m.client().far_call(seg, getpin_off, {pin}, in, limits());
        last_ok = r.ok();
        return r;
    }

    uint8_t byte(const char* sym) const { return m.rb(seg, map[sym]); }
    uint16_t word(const char* sym) const { return m.rw(seg, map[sym]); }
    void set_byte(const char* sym, uint8_t v) { m.wb(seg, map[sym], v); }
    void set_word(const char* sym, uint16_t v) { m.ww(seg, map[sym], v); }

    // The port log from now on.
    void log_from_here() {
        m.ports().set_logging(true);
        m.ports().clear_log();
    }
    const std::vector<emu::PortAccess>& log() const { return m.ports().log(); }

    static emu::Limits limits() {
        emu::Limits l;
        l.max_time = 60 * emu::kPicosPerSecond;
        return l;
    }

    emu::Machine m;
    emu::Pit& pit;
    emu::Uart& uart;
    emu::ProgrammerModel programmer;
    emu::FixedTarget wiring;
    emu::ShiftRegisterTarget chip;
    LinkMap map;
    uint16_t seg = 0, setpin_off = 0, getpin_off = 0;
    bool last_ok = false;
};

}  // namespace driver_port_test
