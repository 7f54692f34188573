// The console device CON: output through the BIOS teletype (and captured for
// the host), keyboard input, and DOS's Ctrl-C checking.
#include "emu/bios/bios.h"
#include "emu/dos/dos.h"
#include "emu/bios/rom.h"

namespace emu {

void Dos::console_write(const uint8_t* p, size_t n) {
    std::string& cap = console_out_;
    Video& v = video_;
    for (size_t i = 0; i < n; i++) {
        cap.push_back(char(p[i]));
        if (p[i] == '\t') {  // CON expands tabs to the next multiple of 8
            do
                v.teletype(' ');
            while (v.cursor_col() % 8);
        } else {
            v.teletype(p[i]);
        }
    }
}

bool Dos::fast_console(Regs& r) {
    uint8_t c = r.al();
    console_write(&c, 1);
    return true;
}

// A pending Ctrl-C (the key, or a Ctrl-Break noted through int 1Bh) makes
// DOS write "^C" and call int 23h instead of doing the call.
bool Dos::check_break(Regs& r) {
    Keyboard& kb = kb_;
    bool hit = false;
    if (break_flag_) {
        break_flag_ = false;
        hit = true;
        if (!kb.empty() && kb.front().word() == 0)
            kb.pop();
    } else if (!kb.empty() && kb.front().ascii == 0x03) {
        kb.pop();
        hit = true;
    }
    if (hit)
        raise_ctrl_c(r);
    return hit;
}

void Dos::raise_ctrl_c(Regs& r) {
    const uint8_t msg[4] = {'^', 'C', '\r', '\n'};
    console_write(msg, 4);
    pending_.regs = r;
    pending_.frame_sp = r.sp();
    // Return from the DOS call into the ROM stub that calls int 23h with
    // the caller's registers on the caller's stack.
    Memory& mem = mem_;
    uint16_t flags = mem.rw(frame(r) + 4);
    uint16_t sp = uint16_t(r.sp() - 6);
    mem.ww(linear(r.ss, sp), rom_.ctrlc_call);
    mem.ww(linear(r.ss, sp + 2), kRomSeg);
    mem.ww(linear(r.ss, sp + 4), flags);
    Regs::set16(r.esp, sp);
}

bool Dos::ctrl_c_done(Regs& r) {
    uint16_t expect = pending_.frame_sp;
    if (r.sp() == uint16_t(expect - 2)) {
        // RETF: CF set asks for the program's end.
        if (r.eflags & kFlagCF) {
            terminate(r, 0, 1, 0);
            return true;
        }
        Regs::set16(r.esp, expect);
    } else if (r.sp() != expect) {
        terminate(r, 0, 1, 0);
        return true;
    }
    return int21(r);  // the handler returned: DOS does the call after all
}

void Dos::ctrl_c_default(Regs& r) { terminate(r, 0, 1, 0); }

// A key read through DOS: an extended key gives 00h now and its scan code
// on the next read.
uint8_t Dos::read_key() {
    Key k = kb_.pop();
    if (k.ascii == 0 || k.ascii == 0xE0)
        pending_scan_ = k.scan;
    return k.ascii == 0xE0 ? 0 : k.ascii;
}

// 01h (with echo), 07h (raw), 08h: one key.
bool Dos::fn_char_input(Regs& r) {
    uint8_t fn = r.ah();
    uint8_t c;
    if (pending_scan_) {
        c = pending_scan_;
        pending_scan_ = 0;
    } else {
        if (kb_.empty())
            return false;
        if (fn != 0x07 && check_break(r))
            return true;
        c = read_key();
        if (fn == 0x01 && c)
            console_write(&c, 1);
    }
    Regs::setlo(r.eax, c);
    return true;
}

bool Dos::fn_char_output(Regs& r) {
    uint8_t c = r.dl();
    console_write(&c, 1);
    Regs::setlo(r.eax, c);
    return true;
}

// 06h: DL = FFh reads a key if there is one (ZF set when none), anything
// else is written.
bool Dos::fn_direct_console(Regs& r) {
    if (r.dl() != 0xFF)
        return fn_char_output(r);
    if (pending_scan_) {
        Regs::setlo(r.eax, pending_scan_);
        pending_scan_ = 0;
        set_frame_flag(r, kFlagZF, false);
    } else if (kb_.empty()) {
        Regs::setlo(r.eax, 0);
        set_frame_flag(r, kFlagZF, true);
    } else {
        Regs::setlo(r.eax, read_key());
        set_frame_flag(r, kFlagZF, false);
    }
    return true;
}

bool Dos::fn_print_string(Regs& r) {
    uint32_t p = linear(r.ds, r.dx());
    for (size_t i = 0; i < 0x10000; i++) {
        uint8_t c = mem_.rb(uint32_t(p + i));
        if (c == '$')
            break;
        console_write(&c, 1);
    }
    Regs::setlo(r.eax, '$');
    return true;
}

bool Dos::fn_input_status(Regs& r) {
    Regs::setlo(r.eax, kb_.empty() && !pending_scan_ ? 0x00 : 0xFF);
    return true;
}

// 0Ch: empties the key queue, then does input function AL (01h, 06h, 07h,
// 08h or 0Ah) as if called with it.
bool Dos::fn_flush_and_call(Regs& r) {
    kb_.clear();
    uint8_t sub = r.al();
    if (sub != 0x01 && sub != 0x06 && sub != 0x07 && sub != 0x08 && sub != 0x0A)
        return true;
    Regs::sethi(r.eax, sub);
    const Function& f = function(sub);
    if (checks_ctrl_c(f) && check_break(r))
        return true;
    return (this->*f.run)(r);
}

// Buffered input (function 0Ah): the buffer's first byte is its size, the
// second receives the count, then the text and CR. Keys are taken as they
// come; the line is complete with CR.
bool Dos::fn_buffered_input(Regs& r) {
    Memory& mem = mem_;
    Keyboard& kb = kb_;
    uint32_t buf = linear(r.ds, r.dx());
    uint8_t max = mem.rb(buf);
    if (max == 0)
        return true;
    for (;;) {
        if (kb.empty())
            return false;
        if (check_break(r)) {
            line_.clear();
            return true;
        }
        Key k = kb.pop();
        uint8_t c = k.ascii;
        if (c == 0x0D) {
            mem.write(buf + 2, line_.data(), line_.size());
            mem.wb(buf + 2 + uint32_t(line_.size()), 0x0D);
            mem.wb(buf + 1, uint8_t(line_.size()));
            const uint8_t cr = 0x0D;
            console_write(&cr, 1);
            line_.clear();
            return true;
        }
        if (c == 0x08) {
            if (!line_.empty()) {
                line_.pop_back();
                const uint8_t bs[3] = {8, ' ', 8};
                console_write(bs, 3);
            }
        } else if (c != 0 && c != 0xE0 && line_.size() + 1 < max) {
            line_.push_back(char(c));
            console_write(&c, 1);
        }
    }
}

}  // namespace emu
