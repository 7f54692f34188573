// int 21h: the function dispatcher and the process and memory functions.
#include <ctime>

#include "machine.h"

namespace emu {

namespace {
constexpr int kErrInvalidFunction = 1;
}

void Dos::set_frame_flag(Regs& r, uint32_t flag, bool on) {
    uint32_t f = frame(r) + 4;
    uint16_t v = m_.mem().rw(f);
    m_.mem().ww(f, uint16_t(on ? v | flag : v & ~flag));
}

void Dos::set_result(Regs& r, bool error, uint16_t ax) {
    Regs::set16(r.eax, ax);
    set_frame_flag(r, kFlagCF, error);
}

bool Dos::int21(Regs& r) {
    Memory& mem = m_.mem();
    uint8_t fn = r.ah();
    // DOS keeps the caller's stack in its PSP; the few functions it serves
    // without switching stacks leave it alone.
    if (fn != 0x33 && fn != 0x50 && fn != 0x51 && fn != 0x62) {
        mem.ww(linear(current_, 0x2E), r.sp());
        mem.ww(linear(current_, 0x30), r.ss);
    }
    if (break_checking_ && fn > 0x0C && fn != 0x33 && fn != 0x50 && fn != 0x51 && fn != 0x62 && check_break(r))
        return true;
    switch (fn) {
        case 0x00:
            terminate(r, 0, 0, 0);
            return true;
        case 0x01: case 0x02: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
            return console_call(r);
        case 0x0D:  // disk reset: nothing is cached
            return true;
        case 0x0E:  // select disk: a drive that is not there changes nothing
            drives_.select(r.dl());
            Regs::setlo(r.eax, uint8_t(drives_.last_drive()));
            return true;
        case 0x19:
            Regs::setlo(r.eax, uint8_t(drives_.current()));
            return true;
        case 0x1A:
            dta_seg_ = r.ds;
            dta_off_ = r.dx();
            return true;
        case 0x25:
            mem.ww(r.al() * 4u, r.dx());
            mem.ww(r.al() * 4u + 2, r.ds);
            return true;
        case 0x2A: {  // date: the machine's calendar stands still
            Regs::set16(r.ecx, 2026);
            Regs::set16(r.edx, 0x0C0D);
            Regs::setlo(r.eax, 0);
            return true;
        }
        case 0x2C: {  // time of day from the virtual clock
            uint64_t cs = m_.now() / 10000000000ull;
            Regs::set16(r.ecx, uint16_t((cs / 360000 % 24) << 8 | (cs / 6000 % 60)));
            Regs::set16(r.edx, uint16_t((cs / 100 % 60) << 8 | (cs % 100)));
            return true;
        }
        case 0x2F:
            r.es = dta_seg_;
            Regs::set16(r.ebx, dta_off_);
            return true;
        case 0x30:
            Regs::set16(r.eax, 0x0005);
            Regs::set16(r.ebx, 0xFF00);
            Regs::set16(r.ecx, 0);
            return true;
        case 0x31:
            terminate(r, r.al(), 3, r.dx());
            return true;
        case 0x33:
            switch (r.al()) {
                case 0: Regs::setlo(r.edx, break_checking_); break;
                case 1: break_checking_ = r.dl() & 1; break;
                case 5: Regs::setlo(r.edx, 3); break;
                case 6: Regs::set16(r.ebx, 0x0005); Regs::set16(r.edx, 0); break;
                default: Regs::setlo(r.eax, 0xFF);
            }
            return true;
        case 0x35:
            Regs::set16(r.ebx, mem.rw(r.al() * 4u));
            r.es = mem.rw(r.al() * 4u + 2);
            return true;
        case 0x48: {
            uint16_t largest = 0;
            uint16_t seg = arena_.alloc(r.bx(), current_, &largest);
            if (seg) {
                set_result(r, false, seg);
            } else {
                Regs::set16(r.ebx, largest);
                set_result(r, true, 8);
            }
            return true;
        }
        case 0x49: {
            int err = arena_.free(r.es);
            set_result(r, err != 0, err ? uint16_t(err) : r.ax());
            return true;
        }
        case 0x4A: {
            uint16_t maxp = 0;
            int err = arena_.resize(r.es, r.bx(), &maxp);
            if (err == 8) Regs::set16(r.ebx, maxp);
            set_result(r, err != 0, err ? uint16_t(err) : r.ax());
            return true;
        }
        case 0x4C:
            terminate(r, r.al(), 0, 0);
            return true;
        case 0x4D:
            // DOS hands the exit code out once.
            Regs::set16(r.eax, exit_word_);
            exit_word_ = 0;
            set_frame_flag(r, kFlagCF, false);
            return true;
        case 0x50:
            current_ = r.bx();
            return true;
        case 0x51:
        case 0x62:
            Regs::set16(r.ebx, current_);
            return true;
        case 0x54:
            Regs::setlo(r.eax, 0);
            return true;
        case 0x58:
            if (r.al() == 0) set_result(r, false, 0);
            else set_result(r, false, r.ax());
            return true;
        case 0x59:
            Regs::set16(r.eax, 0);
            Regs::set16(r.ebx, 0);
            return true;
        case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
        case 0x21: case 0x22: case 0x27: case 0x28:
            Regs::setlo(r.eax, 0xFF);  // no FCB files here
            return true;
        default:
            if ((fn >= 0x39 && fn <= 0x47) || fn == 0x56 || fn == 0x4E || fn == 0x4F || fn == 0x57 || fn == 0x5B ||
                fn == 0x67 || fn == 0x68 || fn == 0x6C) {
                return file_call(r);
            }
            set_result(r, true, kErrInvalidFunction);
            return true;
    }
}

}  // namespace emu
