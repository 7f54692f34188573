// int 16h, the keyboard interrupt's Ctrl-Break path, and typing from the host.
#include "emu/bios/bios.h"

namespace emu {

bool Keyboard::wait() {
    hook_said_stop_ = false;
    tick_first_ = false;
    while (empty()) {
        if (interrupt_pending())
            return false;
        if (!hook_ || !hook_()) {
            hook_said_stop_ = true;
            return false;
        }
        // No key, but the hook let time run to a tick: the program sees it.
        if (empty() && irq_.timer_pending()) {
            tick_first_ = true;
            return false;
        }
    }
    return true;
}

bool Keyboard::int16(Regs& r) {
    uint32_t frame_flags = linear(r.ss, r.sp()) + 4;
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        if (empty() && !wait())
            return false;
        Regs::set16(r.eax, pop().word());
        break;
    case 0x01:
    case 0x11: {
        if (empty() && ++empty_polls_ >= kIdlePolls) {
            empty_polls_ = 0;
            if (!wait())
                return false;
        }
        uint16_t f = mem_.rw(frame_flags);
        if (empty()) {
            f |= kFlagZF;
        } else {
            empty_polls_ = 0;
            f &= ~kFlagZF;
            Regs::set16(r.eax, front().word());
        }
        mem_.ww(frame_flags, f);
        break;
    }
    case 0x02:
    case 0x12:
        Regs::setlo(r.eax, shift_flags());
        break;
    case 0x05:  // store a key in the buffer
        push({r.cl(), r.ch()});
        Regs::setlo(r.eax, 0);
        break;
    default:
        break;
    }
    return true;
}

// One key event per interrupt: Ctrl-Break first; a PrtSc pressed with it
// raises the interrupt again.
void Keyboard::irq(Regs& r) {
    uint8_t what = 0;
    if (break_pending_) {
        break_pending_ = false;
        mem_.wb(bda::kBreakFlag, 0x80);
        last_scan = 0x46;
        what = 1;
    } else if (print_screen_pending_) {
        print_screen_pending_ = false;
        last_scan = 0x37;
        what = 2;
    }
    if (interrupt_pending())
        irq_.raise_keyboard();
    Regs::setlo(r.eax, what);
}

void Keyboard::type(const std::string& text) {
    // Scan codes of the US layout, row by row, plain and shifted.
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    auto scan_of = [&](char c) -> uint8_t {
        for (int row = 0; row < 4; row++)
            for (int i = 0; rows[row][i]; i++)
                if (rows[row][i] == c || shifted[row][i] == c)
                    return uint8_t(first[row] + i);
        return 0;
    };
    for (unsigned char c : text) {
        uint8_t scan;
        switch (c) {
        case ' ':
            scan = 0x39;
            break;
        case '\r':
        case '\n':
            c = '\r';
            scan = 0x1C;
            break;
        case 0x1B:
            scan = 0x01;
            break;
        case 0x08:
            scan = 0x0E;
            break;
        case 0x09:
            scan = 0x0F;
            break;
        default:
            // Control characters come from Ctrl and their letter.
            scan = c >= 1 && c <= 26 ? scan_of(char('a' + c - 1)) : scan_of(char(c));
        }
        push_key(c, scan);
    }
}

}  // namespace emu
