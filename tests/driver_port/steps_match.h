// Comparing a call's port accesses with the sequence the driver must make.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "port_log.h"

namespace driver_port_test {

inline std::string describe(const Step& s) {
    std::ostringstream o;
    o << (s.access.out ? "out " : "in ") << std::hex << s.access.port << "=" << int(s.access.value) << std::dec
      << " then " << s.bit_waits << " BitWait(s)" << (s.whole ? "" : " and a partial wait");
    return o.str();
}

inline ::testing::AssertionResult steps_match(const std::vector<Step>& got, const std::vector<Expect>& want) {
    for (size_t i = 0; i < want.size() || i < got.size(); i++) {
        if (i >= got.size())
            return ::testing::AssertionFailure() << "missing access " << i;
        if (i >= want.size())
            return ::testing::AssertionFailure() << "extra access " << i << ": " << describe(got[i]);
        const Step& g = got[i];
        const Expect& w = want[i];
        bool ok = g.access.port == w.port && g.access.out == w.out && (w.value < 0 || g.access.value == w.value);
        if (w.waits >= 0)
            ok = ok && g.whole && g.bit_waits == size_t(w.waits);
        if (!ok) {
            std::ostringstream o;
            o << "access " << i << ": got " << describe(g) << ", want " << (w.out ? "out " : "in ") << std::hex
              << w.port << "=" << w.value << std::dec << " then " << w.waits;
            return ::testing::AssertionFailure() << o.str();
        }
    }
    return ::testing::AssertionSuccess();
}

// Builders for the UART at 3F8h.
inline Expect out_at(uint16_t off, int value, int waits = 0) { return {uint16_t(0x3F8 + off), true, value, waits}; }
inline Expect in_at(uint16_t off, int waits = 0) { return {uint16_t(0x3F8 + off), false, -1, waits}; }
enum : uint16_t { THR = 0, IER = 1, FCR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6 };

// The probe's accesses up to and including the first CTS check.
inline std::vector<Expect> probe_opening() {
    return {in_at(LCR), in_at(MCR),        out_at(FCR, 0x06),    out_at(LCR, 0x03),
            in_at(IER), out_at(IER, 0x00), out_at(MCR, 0x00, 1), in_at(MSR)};
}

// ... then ten RTS pulses with DTR on: 21 MCR writes, each with a BitWait.
inline void add_clock_pulses(std::vector<Expect>& v) {
    for (int i = 0; i < 21; i++)
        v.push_back(out_at(MCR, (i & 1) ? 0x03 : 0x01, 1));
}

// ... then echo steps 1..k.
inline void add_echo_steps(std::vector<Expect>& v, int k) {
    for (int i = 1; i <= k; i++) {
        v.push_back(out_at(MCR, i & 1, 1));
        v.push_back(in_at(MSR));
    }
}

}  // namespace driver_port_test
