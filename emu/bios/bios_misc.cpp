// The BIOS services besides video and keyboard: time of day with the timer
// tick, and the system services.
#include "emu/bios/bios.h"

namespace emu {

namespace {
constexpr uint32_t kTicksPerDay = 0x1800B0;
}

void TimeOfDay::tick() {
    uint32_t t = mem_.rd(bda::kTicks) + 1;
    if (t >= kTicksPerDay) {
        t = 0;
        mem_.wb(bda::kMidnight, 1);
    }
    mem_.wd(bda::kTicks, t);
    clock_.add(handler_ps_);
}

void TimeOfDay::int1a(Regs& r) {
    switch (r.ah()) {
    case 0x00:
        Regs::set16(r.ecx, uint16_t(mem_.rd(bda::kTicks) >> 16));
        Regs::set16(r.edx, uint16_t(mem_.rd(bda::kTicks)));
        Regs::setlo(r.eax, mem_.rb(bda::kMidnight));
        mem_.wb(bda::kMidnight, 0);
        break;
    case 0x01:
        mem_.wd(bda::kTicks, uint32_t(r.cx()) << 16 | r.dx());
        mem_.wb(bda::kMidnight, 0);
        break;
    default:  // the real-time clock reads as midnight, 13 Dec 2026
        Regs::set16(r.ecx, r.ah() == 0x04 ? 0x2026 : 0);
        Regs::set16(r.edx, r.ah() == 0x04 ? 0x1213 : 0);
        mem_.ww(linear(r.ss, r.sp()) + 4, uint16_t(mem_.rw(linear(r.ss, r.sp()) + 4) & ~kFlagCF));
        break;
    }
}

void SystemBios::int15(Regs& r) {
    uint32_t flags = linear(r.ss, r.sp()) + 4;
    // CF set, AH = 86h: function not supported.
    Regs::sethi(r.eax, 0x86);
    mem_.ww(flags, uint16_t(mem_.rw(flags) | kFlagCF));
}

}  // namespace emu
