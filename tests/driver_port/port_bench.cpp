// Figures of the programmer link on the emulated PC, per machine profile
// and timer mode: how long the waits, the probe and a bit take in virtual
// time, and how many bytes of the client's stack SETPIN and GETPIN use.
//
//   driver_port_bench            all profiles, timer modes 3 and 2
#include <algorithm>
#include <cstdio>
#include <memory>

#include "port_log.h"
#include "port_pc.h"

using namespace driver_port_test;

namespace {

double micros(emu::Picos ps) { return double(ps) / double(emu::kPicosPerMicro); }

// Time from the first to the last port access of one routine.
emu::Picos span(PortPc& pc, Fn fn, uint16_t arg = 0) {
    pc.log_from_here();
    pc.call(fn, arg);
    const std::vector<emu::PortAccess>& log = pc.log();
    return log.empty() ? 0 : log.back().time - log.front().time;
}

struct Figures {
    double bit_wait_us = 0, unit_us = 0, delay4000_ms = 0, probe_ms = 0, bit_us = 0, bit_mismatch_us = 0;
    int setpin_stack = 0, getpin_stack = 0;
};

// The mean span of `n` calls in a row.
emu::Picos mean_span(PortPc& pc, Fn fn, uint16_t arg, int n) {
    emu::Picos sum = 0;
    for (int i = 0; i < n; i++)
        sum += span(pc, fn, arg);
    return sum / n;
}

// The most stack SETPIN and GETPIN take over every pin call, the deepest
// paths included: the power-up's probe, the pulse that runs the start
// sequence, a read that pulses.
void measure_stack(PortPc& pc, Figures& f) {
    auto set = [&](uint16_t pin, uint16_t value) {
        f.setpin_stack = std::max<int>(f.setpin_stack, pc.setpin(pin, value).stack_used);
    };
    auto get = [&](uint16_t pin) { f.getpin_stack = std::max<int>(f.getpin_stack, pc.getpin(pin).stack_used); };
    for (uint16_t pin : {VCC, DATA, CLOCK, SDA, SCL, GND, VPP})
        set(pin, 1), set(pin, 0);
    set(VCC, 1);
    set(DATA, 1), set(CLOCK, 1), set(CLOCK, 0);
    set(CLOCK, 1), get(DATA), get(DATA);
    set(VCC, 1);
    set(CLOCK, 1), get(DATA);
    for (uint16_t pin : {SDA, SCL, CLOCK, VCC})
        get(pin);
}

Figures measure(const emu::Profile& profile, int mode) {
    Figures f;
    PortPc pc(profile, mode);
    if (!pc.start()) {
        std::fprintf(stderr, "PORTTEST did not start\n");
        return f;
    }
    const int n = 200;
    f.bit_wait_us = micros(mean_span(pc, kBitWait, 0, n));
    f.unit_us = micros(span(pc, kPitDelay, 1000)) / 1000;
    f.delay4000_ms = micros(span(pc, kPitDelay, 4000)) / 1000;
    f.probe_ms = micros(span(pc, kProbe)) / 1000;
    span(pc, kClockBit, 1);  // the start sequence
    f.bit_us = micros(mean_span(pc, kClockBit, 1, n));
    pc.wiring.set_wiring(emu::Wiring::kStuckLow);
    f.bit_mismatch_us = micros(mean_span(pc, kClockBit, 1, n));
    pc.wiring.set_wiring(emu::Wiring::kReleases);
    measure_stack(pc, f);
    return f;
}

}  // namespace

int main() {
    std::printf("%-8s %4s %12s %12s %16s %10s %10s %18s %13s %13s\n", "profile", "mode", "BitWait_us", "unit_us",
                "PitDelay4000_ms", "probe_ms", "bit_us", "bit_mismatch_us", "SETPIN_stack", "GETPIN_stack");
    for (const std::string& name : emu::Profile::names()) {
        emu::Profile p;
        emu::Profile::by_name(name, &p);
        for (int mode : {3, 2}) {
            Figures f = measure(p, mode);
            std::printf("%-8s %4d %12.2f %12.2f %16.2f %10.3f %10.2f %18.2f %13d %13d\n", name.c_str(), mode,
                        f.bit_wait_us, f.unit_us, f.delay4000_ms, f.probe_ms, f.bit_us, f.bit_mismatch_us,
                        f.setpin_stack, f.getpin_stack);
        }
    }
    std::printf("(virtual time of the emulated PC; stack bytes include the arguments and the far return address;"
                " the limit is 30)\n");
    return 0;
}
