// int 21h: the function table and dispatcher, and the system, vector,
// memory and process functions.
#include "emu/bios/bios.h"
#include "emu/machine/clock.h"
#include "emu/dos/dos.h"
#include "emu/bios/rom.h"

namespace emu {

// One row per function: its handler and how DOS enters it. Functions not
// listed answer "invalid function".
const Dos::FunctionRow Dos::kFunctions[] = {
    {0x00, {&Dos::fn_terminate, kNoCtrlC}},
    {0x01, {&Dos::fn_char_input, kChecksCtrlC | kMayWaitForKey}},
    {0x02, {&Dos::fn_char_output, kChecksCtrlC}},
    {0x06, {&Dos::fn_direct_console, kNoCtrlC}},
    {0x07, {&Dos::fn_char_input, kNoCtrlC | kMayWaitForKey}},
    {0x08, {&Dos::fn_char_input, kChecksCtrlC | kMayWaitForKey}},
    {0x09, {&Dos::fn_print_string, kChecksCtrlC}},
    {0x0A, {&Dos::fn_buffered_input, kChecksCtrlC | kMayWaitForKey}},
    {0x0B, {&Dos::fn_input_status, kChecksCtrlC}},
    {0x0C, {&Dos::fn_flush_and_call, kNoCtrlC | kMayWaitForKey}},
    {0x0D, {&Dos::fn_disk_reset, 0}},
    {0x0E, {&Dos::fn_select_disk, 0}},
    {0x0F, {&Dos::fn_fcb, 0}},
    {0x10, {&Dos::fn_fcb, 0}},
    {0x11, {&Dos::fn_fcb, 0}},
    {0x12, {&Dos::fn_fcb, 0}},
    {0x13, {&Dos::fn_fcb, 0}},
    {0x14, {&Dos::fn_fcb, 0}},
    {0x15, {&Dos::fn_fcb, 0}},
    {0x16, {&Dos::fn_fcb, 0}},
    {0x19, {&Dos::fn_current_disk, 0}},
    {0x1A, {&Dos::fn_set_dta, 0}},
    {0x21, {&Dos::fn_fcb, 0}},
    {0x22, {&Dos::fn_fcb, 0}},
    {0x25, {&Dos::fn_set_vector, 0}},
    {0x27, {&Dos::fn_fcb, 0}},
    {0x28, {&Dos::fn_fcb, 0}},
    {0x2A, {&Dos::fn_get_date, 0}},
    {0x2C, {&Dos::fn_get_time, 0}},
    {0x2F, {&Dos::fn_get_dta, 0}},
    {0x30, {&Dos::fn_version, 0}},
    {0x31, {&Dos::fn_keep, 0}},
    {0x33, {&Dos::fn_break_state, kNoStackSwitch}},
    {0x34, {&Dos::fn_in_dos_address, 0}},
    {0x35, {&Dos::fn_get_vector, 0}},
    {0x36, {&Dos::fn_disk_free, 0}},
    {0x39, {&Dos::fn_make_remove_dir, 0}},
    {0x3A, {&Dos::fn_make_remove_dir, 0}},
    {0x3B, {&Dos::fn_chdir, 0}},
    {0x3C, {&Dos::fn_create, 0}},
    {0x3D, {&Dos::fn_open, 0}},
    {0x3E, {&Dos::fn_close, 0}},
    {0x3F, {&Dos::fn_read, kMayWaitForKey}},
    {0x40, {&Dos::fn_write, 0}},
    {0x41, {&Dos::fn_delete, 0}},
    {0x42, {&Dos::fn_seek, 0}},
    {0x43, {&Dos::fn_attributes, 0}},
    {0x44, {&Dos::fn_ioctl, 0}},
    {0x45, {&Dos::fn_dup, 0}},
    {0x46, {&Dos::fn_dup, 0}},
    {0x47, {&Dos::fn_getcwd, 0}},
    {0x48, {&Dos::fn_alloc, 0}},
    {0x49, {&Dos::fn_free, 0}},
    {0x4A, {&Dos::fn_resize, 0}},
    {0x4C, {&Dos::fn_exit, 0}},
    {0x4D, {&Dos::fn_exit_code, 0}},
    {0x4E, {&Dos::fn_find, 0}},
    {0x4F, {&Dos::fn_find, 0}},
    {0x50, {&Dos::fn_set_psp, kNoStackSwitch}},
    {0x51, {&Dos::fn_get_psp, kNoStackSwitch}},
    {0x54, {&Dos::fn_verify_state, 0}},
    {0x56, {&Dos::fn_rename, 0}},
    {0x57, {&Dos::fn_file_time, 0}},
    {0x58, {&Dos::fn_alloc_strategy, 0}},
    {0x59, {&Dos::fn_extended_error, 0}},
    {0x5B, {&Dos::fn_create, 0}},
    {0x5D, {&Dos::fn_server_call, 0}},
    {0x62, {&Dos::fn_get_psp, kNoStackSwitch}},
    {0x67, {&Dos::fn_handle_count, 0}},
    {0x68, {&Dos::fn_commit, 0}},
};

const Dos::Function& Dos::function(uint8_t ah) {
    // Rows that do nothing but fail: the functions 00h..0Ch that are not
    // there (AUX, printer) never check Ctrl-C, those above do with BREAK ON.
    static const Function low_missing = {&Dos::fn_unsupported, kNoCtrlC};
    static const Function missing = {&Dos::fn_unsupported, 0};
    static const auto table = [] {
        struct Table {
            const Function* f[256];
        } t;
        for (int i = 0; i < 256; i++)
            t.f[i] = i <= 0x0C ? &low_missing : &missing;
        for (const FunctionRow& row : kFunctions)
            t.f[row.ah] = &row.f;
        return t;
    }();
    return *table.f[ah];
}

bool Dos::checks_ctrl_c(const Function& f) const {
    if (f.flags & (kNoStackSwitch | kNoCtrlC))
        return false;
    return (f.flags & kChecksCtrlC) || break_checking_;
}

bool Dos::int21(Regs& r) {
    const Function& f = function(r.ah());
    // The few functions DOS serves on the caller's stack are not counted
    // in InDOS; for the others it keeps the caller's stack in its PSP.
    if (f.flags & kNoStackSwitch)
        return (this->*f.run)(r);
    mem_.ww(linear(current_, psp::kSavedSp), r.sp());
    mem_.ww(linear(current_, psp::kSavedSs), r.ss);
    set_in_dos(uint8_t(in_dos() + 1));
    if (!(checks_ctrl_c(f) && check_break(r)) && !(this->*f.run)(r))
        return idle(r);
    set_in_dos(uint8_t(in_dos() - 1));
    return true;
}

// The call needs a key: it returns into DOS's console wait in the ROM
// (int 28h, then console_wait) through a frame below the caller's, with
// interrupts enabled, and stays open meanwhile.
bool Dos::idle(Regs& r) {
    uint16_t flags = uint16_t(mem_.rw(frame(r) + 4) | kFlagIF);
    uint16_t sp = uint16_t(r.sp() - 6);
    mem_.ww(linear(r.ss, sp), rom_.dos_idle);
    mem_.ww(linear(r.ss, sp + 2), kRomSeg);
    mem_.ww(linear(r.ss, sp + 4), flags);
    Regs::set16(r.esp, sp);
    return true;
}

// Runs the open call again (0Ch as the function it called): done, or the
// key-wait hook gives a key, or a keyboard interrupt is taken and the wait
// goes round again; false stops the machine, and this runs again when it
// is resumed.
bool Dos::console_wait(Regs& r) {
    for (;;) {
        if ((this->*function(r.ah()).run)(r)) {
            set_in_dos(uint8_t(in_dos() - 1));
            return true;
        }
        if (kb_.wait())
            continue;
        if (kb_.interrupt_first())
            return idle(r);
        return false;
    }
}

void Dos::set_frame_flag(Regs& r, uint32_t flag, bool on) {
    uint32_t f = frame(r) + 4;
    uint16_t v = mem_.rw(f);
    mem_.ww(f, uint16_t(on ? v | flag : v & ~flag));
}

bool Dos::set_result(Regs& r, bool error, uint16_t ax) {
    Regs::set16(r.eax, ax);
    set_frame_flag(r, kFlagCF, error);
    return true;
}

bool Dos::fn_unsupported(Regs& r) { return set_result(r, true, doserr::kInvalidFunction); }

bool Dos::fn_terminate(Regs& r) {
    terminate(r, 0, 0, 0);
    return true;
}

bool Dos::fn_disk_reset(Regs&) { return true; }  // nothing is cached

// A drive that is not there changes nothing.
bool Dos::fn_select_disk(Regs& r) {
    drives_.select(r.dl());
    Regs::setlo(r.eax, uint8_t(drives_.last_drive()));
    return true;
}

bool Dos::fn_current_disk(Regs& r) {
    Regs::setlo(r.eax, uint8_t(drives_.current()));
    return true;
}

bool Dos::fn_set_dta(Regs& r) {
    dta_seg_ = r.ds;
    dta_off_ = r.dx();
    return true;
}

bool Dos::fn_get_dta(Regs& r) {
    r.es = dta_seg_;
    Regs::set16(r.ebx, dta_off_);
    return true;
}

bool Dos::fn_set_vector(Regs& r) {
    mem_.ww(r.al() * 4u, r.dx());
    mem_.ww(r.al() * 4u + 2, r.ds);
    return true;
}

bool Dos::fn_get_vector(Regs& r) {
    Regs::set16(r.ebx, mem_.rw(r.al() * 4u));
    r.es = mem_.rw(r.al() * 4u + 2);
    return true;
}

// The machine's calendar stands still.
bool Dos::fn_get_date(Regs& r) {
    Regs::set16(r.ecx, 2026);
    Regs::set16(r.edx, 0x0C0D);
    Regs::setlo(r.eax, 0);
    return true;
}

// Time of day from the virtual clock.
bool Dos::fn_get_time(Regs& r) {
    uint64_t cs = clock_.now() / 10000000000ull;
    Regs::set16(r.ecx, uint16_t((cs / 360000 % 24) << 8 | (cs / 6000 % 60)));
    Regs::set16(r.edx, uint16_t((cs / 100 % 60) << 8 | (cs % 100)));
    return true;
}

bool Dos::fn_version(Regs& r) {
    Regs::set16(r.eax, 0x0005);
    Regs::set16(r.ebx, 0xFF00);
    Regs::set16(r.ecx, 0);
    return true;
}

bool Dos::fn_keep(Regs& r) {
    terminate(r, r.al(), 3, r.dx());
    return true;
}

bool Dos::fn_break_state(Regs& r) {
    switch (r.al()) {
    case 0:
        Regs::setlo(r.edx, break_checking_);
        break;
    case 1:
        break_checking_ = r.dl() & 1;
        break;
    case 5:
        Regs::setlo(r.edx, 3);
        break;
    case 6:
        Regs::set16(r.ebx, 0x0005);
        Regs::set16(r.edx, 0);
        break;
    default:
        Regs::setlo(r.eax, 0xFF);
    }
    return true;
}

bool Dos::fn_alloc(Regs& r) {
    uint16_t largest = 0;
    uint16_t seg = arena_.alloc(r.bx(), current_, &largest);
    if (seg)
        return set_result(r, false, seg);
    Regs::set16(r.ebx, largest);
    return set_result(r, true, doserr::kNoMemory);
}

bool Dos::fn_free(Regs& r) {
    int err = arena_.free(r.es);
    return set_result(r, err != 0, err ? uint16_t(err) : r.ax());
}

bool Dos::fn_resize(Regs& r) {
    uint16_t maxp = 0;
    int err = arena_.resize(r.es, r.bx(), &maxp);
    if (err == doserr::kNoMemory)
        Regs::set16(r.ebx, maxp);
    return set_result(r, err != 0, err ? uint16_t(err) : r.ax());
}

bool Dos::fn_exit(Regs& r) {
    terminate(r, r.al(), 0, 0);
    return true;
}

// DOS hands the exit code out once.
bool Dos::fn_exit_code(Regs& r) {
    Regs::set16(r.eax, exit_word_);
    exit_word_ = 0;
    set_frame_flag(r, kFlagCF, false);
    return true;
}

bool Dos::fn_set_psp(Regs& r) {
    current_ = r.bx();
    return true;
}

bool Dos::fn_get_psp(Regs& r) {
    Regs::set16(r.ebx, current_);
    return true;
}

// ES:BX -> InDOS; the critical-error flag is the byte before it.
bool Dos::fn_in_dos_address(Regs& r) {
    r.es = dosdata::kSeg;
    Regs::set16(r.ebx, dosdata::kInDos);
    return true;
}

// 5Dh: of the server calls only 0Ah, set the extended error information
// (which resident programs restore after their work), is taken; it changes
// nothing here, as 59h reports no error details.
bool Dos::fn_server_call(Regs& r) {
    if (r.al() == 0x0A)
        return set_result(r, false, r.ax());
    return set_result(r, true, doserr::kInvalidFunction);
}

bool Dos::fn_verify_state(Regs& r) {
    Regs::setlo(r.eax, 0);
    return true;
}

bool Dos::fn_alloc_strategy(Regs& r) { return set_result(r, false, r.al() == 0 ? 0 : r.ax()); }

bool Dos::fn_extended_error(Regs& r) {
    Regs::set16(r.eax, 0);
    Regs::set16(r.ebx, 0);
    return true;
}

bool Dos::fn_fcb(Regs& r) {
    Regs::setlo(r.eax, 0xFF);  // no FCB files here
    return true;
}

}  // namespace emu
