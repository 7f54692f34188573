// The console device CON: output through the BIOS teletype (and captured for
// the host), keyboard input, and DOS's Ctrl-C checking.
//
// The key functions 01h, 06h, 07h, 08h, 0Ah, 0Bh (and 0Ch) read the
// standard input, handle 0 of the current process: the keyboard while it is
// the console, else its file a byte at a time (as int 21h 3Fh reads it), as
// after PROG < FILE. Ctrl-C at the keyboard is checked on entry as ever (DOS
// looks at the console device itself so that Ctrl-C works under
// redirection), and a 03h byte in the file is a Ctrl-C too for 01h, 08h,
// 0Ah and 0Bh, as DOS's check of the standard input finds it there.
//
// At the end of the file 06h says no character (ZF set, AL 00h) and 0Bh
// gives 00h, as in MS-DOS. MS-DOS 01h, 07h, 08h and 0Ah wait for ever
// there: they ask the file's status first, which is "not ready" at its end,
// so only Ctrl-C at the keyboard ends 01h, 08h and 0Ah and nothing ends 07h.
// Here they return at once with ^Z (1Ah), the byte DOS's own read of a
// file's end gives (01h, 07h, 08h in AL; 0Ah ends its line with it), so a
// program that reads past its input ends instead of hanging the session.
// 0Ah, whatever the source, drops an LF that comes first (the one after
// the CR of the line before, in a file) and answers a later one with CR LF
// on the screen without storing it, as MS-DOS does.
//
// What 02h, 06h and 09h write, and the echo of 01h and 0Ah, goes to the
// standard output, handle 1: the screen while it is the console, else its
// file (NUL and PRN take it), as after PROG > FILE. Int 29h and the "^C"
// of a break are the console's own.
#include <unistd.h>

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

void Dos::stdout_write(const uint8_t* p, size_t n) {
    OpenFile* f = handle_file(1);
    if (!f || f->kind == OpenFile::Con)
        return console_write(p, n);
    if (f->kind != OpenFile::File || f->mode == 0)
        return;
    Regs ignored;
    write_file(ignored, *f, std::vector<uint8_t>(p, p + n));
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

namespace {
constexpr uint8_t kCtrlZ = 0x1A;  // what DOS reads at the end of a redirected input
enum LineChar { kGot, kWait, kBreak, kEnd };
}  // namespace

bool Dos::stdin_redirected() {
    OpenFile* f = handle_file(0);
    return f && (f->kind == OpenFile::File || f->kind == OpenFile::Nul);
}

int Dos::stdin_byte(bool take) {
    OpenFile* f = handle_file(0);
    uint8_t c = 0;
    if (!f || f->kind != OpenFile::File || ::pread(f->fd, &c, 1, f->pos) != 1)
        return -1;
    if (take)
        f->pos++;
    return c;
}

// 01h, 07h, 08h from a file: its next byte, ^Z at its end (see above).
bool Dos::file_char_input(Regs& r) {
    uint8_t fn = r.ah();
    int b = stdin_byte(true);
    uint8_t c = b < 0 ? kCtrlZ : uint8_t(b);
    if (c == 0x03 && b >= 0 && fn != 0x07) {
        raise_ctrl_c(r);
        return true;
    }
    if (fn == 0x01)
        stdout_write(&c, 1);
    Regs::setlo(r.eax, c);
    return true;
}

// 01h (with echo), 07h (raw), 08h: one key.
bool Dos::fn_char_input(Regs& r) {
    if (stdin_redirected())
        return file_char_input(r);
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
            stdout_write(&c, 1);
    }
    Regs::setlo(r.eax, c);
    return true;
}

bool Dos::fn_char_output(Regs& r) {
    uint8_t c = r.dl();
    stdout_write(&c, 1);
    Regs::setlo(r.eax, c);
    return true;
}

// 06h: DL = FFh reads a key if there is one (ZF set when none), anything
// else is written.
bool Dos::fn_direct_console(Regs& r) {
    if (r.dl() != 0xFF)
        return fn_char_output(r);
    if (stdin_redirected()) {
        int b = stdin_byte(true);
        Regs::setlo(r.eax, b < 0 ? 0 : uint8_t(b));
        set_frame_flag(r, kFlagZF, b < 0);
    } else if (pending_scan_) {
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
    std::vector<uint8_t> text;
    for (size_t i = 0; i < 0x10000; i++) {
        uint8_t c = mem_.rb(uint32_t(p + i));
        if (c == '$')
            break;
        text.push_back(c);
    }
    stdout_write(text.data(), text.size());
    Regs::setlo(r.eax, '$');
    return true;
}

// 0Bh: FFh when a character is waiting; a file's 03h is a Ctrl-C.
bool Dos::fn_input_status(Regs& r) {
    if (!stdin_redirected()) {
        Regs::setlo(r.eax, kb_.empty() && !pending_scan_ ? 0x00 : 0xFF);
        return true;
    }
    int b = stdin_byte(false);
    if (b == 0x03) {
        stdin_byte(true);
        raise_ctrl_c(r);
        return true;
    }
    Regs::setlo(r.eax, b < 0 ? 0x00 : 0xFF);
    return true;
}

// 0Ch: empties the key queue (a file standard input keeps its place), then
// does input function AL (01h, 06h, 07h, 08h or 0Ah) as if called with it.
bool Dos::fn_flush_and_call(Regs& r) {
    if (!stdin_redirected())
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

// The next character of a line for 0Ah: a key, or the file's next byte.
int Dos::line_char(Regs& r, uint8_t* c) {
    if (stdin_redirected()) {
        int b = stdin_byte(true);
        if (b < 0)
            return kEnd;
        if (b == 0x03) {
            raise_ctrl_c(r);
            return kBreak;
        }
        *c = uint8_t(b);
        return kGot;
    }
    if (kb_.empty())
        return kWait;
    if (check_break(r))
        return kBreak;
    *c = kb_.pop().ascii;
    return kGot;
}

// One character into the line being typed; true when it ends it (CR).
bool Dos::line_edit(uint32_t buf, uint8_t max, uint8_t c) {
    if (c == 0x0D) {
        mem_.write(buf + 2, line_.data(), line_.size());
        mem_.wb(buf + 2 + uint32_t(line_.size()), 0x0D);
        mem_.wb(buf + 1, uint8_t(line_.size()));
        stdout_write(&c, 1);
        line_.clear();
        return true;
    }
    if (c == 0x0A) {
        const uint8_t crlf[2] = {0x0D, 0x0A};
        if (!line_.empty())
            stdout_write(crlf, 2);
    } else if (c == 0x08) {
        if (!line_.empty()) {
            line_.pop_back();
            const uint8_t bs[3] = {8, ' ', 8};
            stdout_write(bs, 3);
        }
    } else if (c != 0 && c != 0xE0 && line_.size() + 1 < max) {
        line_.push_back(char(c));
        stdout_write(&c, 1);
    }
    return false;
}

// Buffered input (function 0Ah): the buffer's first byte is its size, the
// second receives the count, then the text and CR. Keys are taken as they
// come; the line is complete with CR (or, from a file, at its end: ^Z).
bool Dos::fn_buffered_input(Regs& r) {
    uint32_t buf = linear(r.ds, r.dx());
    uint8_t max = mem_.rb(buf);
    if (max == 0)
        return true;
    for (;;) {
        uint8_t c = 0;
        switch (line_char(r, &c)) {
        case kWait:
            return false;
        case kBreak:
            line_.clear();
            return true;
        case kEnd:
            line_edit(buf, max, kCtrlZ);
            return line_edit(buf, max, 0x0D);
        default:
            if (line_edit(buf, max, c))
                return true;
        }
    }
}

}  // namespace emu
