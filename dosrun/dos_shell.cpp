#include "dosrun/dos_shell.h"

#include "emu/machine/machine.h"

namespace emu {

namespace {
// The interpreter's block: two path buffers, its DTA and a data buffer.
constexpr uint16_t kParas = 0x120;
constexpr uint16_t kPath = 0x000, kPath2 = 0x080, kDta = 0x100, kBuf = 0x200;
constexpr uint16_t kBufSize = 0x1000;
}  // namespace

DosShell::DosShell(Machine& m) : m_(m) {
    m_.client().seg();  // the stack for the calls, below the interpreter's block
    seg_ = m_.dos().alloc_client_block(kParas);
    if (seg_)
        m_.dos().arena().set_name(seg_, "COMMAND");
}

bool DosShell::dos(Regs& r) {
    r.ds = r.es = seg_;
    CallResult c = m_.client().call_interrupt(0x21, r);
    r = c.regs;
    if (!c.ok()) {
        r.eflags |= kFlagCF;
        Regs::set16(r.eax, doserr::kAccessDenied);
    }
    return c.ok();
}

// A path of 128 characters or more fills the 128-byte buffer without its
// NUL: DOS refuses it (path not found) instead of reading a shorter one.
void DosShell::put_path(uint16_t at, const std::string& path) {
    std::vector<uint8_t> b(path.begin(), path.begin() + std::min<size_t>(path.size(), 128));
    if (b.size() < 128)
        b.push_back(0);
    m_.write(seg_, at, b);
}

int DosShell::find_files(const std::string& pattern, uint8_t attrs, std::vector<DirEntry>* out) {
    out->clear();
    Regs r;
    r.eax = 0x1A00;
    r.edx = kDta;
    dos(r);
    put_path(kPath, pattern);
    r = Regs();
    r.eax = 0x4E00;
    r.ecx = attrs;
    r.edx = kPath;
    dos(r);
    int err = r.cf() ? r.ax() : 0;
    while (!r.cf()) {
        DirEntry e;
        e.attr = m_.rb(seg_, kDta + 0x15);
        e.time = m_.rw(seg_, kDta + 0x16);
        e.date = m_.rw(seg_, kDta + 0x18);
        e.size = m_.rw(seg_, kDta + 0x1A) | uint32_t(m_.rw(seg_, kDta + 0x1C)) << 16;
        e.name = m_.mem().read_asciiz(linear(seg_, kDta + 0x1E), 13);
        out->push_back(e);
        r = Regs();
        r.eax = 0x4F00;
        dos(r);
    }
    return err == doserr::kNoMoreFiles ? doserr::kFileNotFound : err;
}

int DosShell::path_op(SessionHost::PathOp op, const std::string& path, const std::string& to) {
    static const uint16_t kFunction[] = {0x4100, 0x5600, 0x3900, 0x3A00, 0x3B00};
    put_path(kPath, path);
    put_path(kPath2, to);
    Regs r;
    r.eax = kFunction[int(op)];
    r.edx = kPath;
    r.edi = kPath2;
    dos(r);
    return r.cf() ? r.ax() : 0;
}

int DosShell::call(Regs r, Regs* out) {
    dos(r);
    if (out)
        *out = r;
    return r.cf() ? r.ax() : 0;
}

int DosShell::open_file(const std::string& path, uint8_t mode, uint16_t* handle) {
    put_path(kPath, path);
    Regs r, o;
    r.eax = 0x3D00u | mode;
    r.edx = kPath;
    int err = call(r, &o);
    *handle = o.ax();
    return err;
}

int DosShell::create_file(const std::string& path, bool only_new, uint16_t* handle) {
    put_path(kPath, path);
    Regs r, o;
    r.eax = only_new ? 0x5B00 : 0x3C00;
    r.edx = kPath;
    int err = call(r, &o);
    *handle = o.ax();
    return err;
}

void DosShell::close_handle(uint16_t handle) {
    Regs r;
    r.eax = 0x3E00;
    r.ebx = handle;
    call(r);
}

int DosShell::read_handle(uint16_t handle, size_t count, std::string* bytes) {
    bytes->clear();
    Regs r, o;
    r.eax = 0x3F00;
    r.ebx = handle;
    r.ecx = uint32_t(std::min<size_t>(count, kBufSize));
    r.edx = kBuf;
    if (int err = call(r, &o))
        return err;
    auto v = m_.read(seg_, kBuf, o.ax());
    bytes->assign(v.begin(), v.end());
    return 0;
}

int DosShell::write_handle(uint16_t handle, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += kBufSize) {
        size_t n = std::min<size_t>(kBufSize, bytes.size() - at);
        m_.write(seg_, kBuf, std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + n)));
        Regs r, o;
        r.eax = 0x4000;
        r.ebx = handle;
        r.ecx = uint32_t(n);
        r.edx = kBuf;
        if (int err = call(r, &o))
            return err;
        if (o.ax() != n)
            return doserr::kAccessDenied;  // the disk is full
    }
    return 0;
}

int DosShell::seek_end(uint16_t handle) {
    Regs r;
    r.eax = 0x4202;
    r.ebx = handle;
    return call(r);
}

int DosShell::file_time(uint16_t handle, bool set, uint16_t* date, uint16_t* time) {
    Regs r, o;
    r.eax = set ? 0x5701 : 0x5700;
    r.ebx = handle;
    r.ecx = *time;
    r.edx = *date;
    int err = call(r, &o);
    if (!err && !set) {
        *time = o.cx();
        *date = o.dx();
    }
    return err;
}

int DosShell::attributes(const std::string& path, uint8_t* attr) {
    put_path(kPath, path);
    Regs r, o;
    r.eax = 0x4300;
    r.edx = kPath;
    int err = call(r, &o);
    *attr = uint8_t(o.cx());
    return err;
}

// As COMMAND.COM redirects: the standard handle kept with 45h, the file put
// in its place with 46h.
int DosShell::redirect_handle(uint16_t standard, uint16_t file) {
    Regs r, o;
    r.eax = 0x4500;
    r.ebx = standard;
    if (int err = call(r, &o))
        return err;
    saved_[standard] = o.ax();
    r = Regs();
    r.eax = 0x4600;
    r.ebx = file;
    r.ecx = standard;
    if (int err = call(r)) {
        close_handle(saved_[standard]);
        saved_[standard] = 0xFFFF;
        return err;
    }
    return 0;
}

void DosShell::restore_handle(uint16_t standard) {
    if (saved_[standard] == 0xFFFF)
        return;
    Regs r;
    r.eax = 0x4600;
    r.ebx = saved_[standard];
    r.ecx = standard;
    call(r);
    close_handle(saved_[standard]);
    saved_[standard] = 0xFFFF;
}

int DosShell::alloc_memory(uint16_t paragraphs, uint16_t* segment) {
    Regs r, o;
    r.eax = 0x4800;
    r.ebx = paragraphs;
    int err = call(r, &o);
    *segment = o.ax();
    return err;
}

void DosShell::free_memory(uint16_t segment) {
    Regs r;
    r.eax = 0x4900;
    r.ds = seg_;
    r.es = segment;
    CallResult c = m_.client().call_interrupt(0x21, r);
    (void)c;
}

int DosShell::current_drive() {
    Regs r;
    r.eax = 0x1900;
    dos(r);
    return r.al();
}

bool DosShell::select_drive(int drive) {
    if (drive < 0 || drive > 25)
        return false;
    Regs r;
    r.eax = 0x0E00;
    r.edx = uint32_t(drive);
    dos(r);
    return current_drive() == drive;
}

bool DosShell::current_dir(int drive, std::string* dir) {
    if (drive < 0 || drive > 25)
        return false;
    Regs r;
    r.eax = 0x4700;
    r.edx = uint32_t(drive + 1);
    r.esi = kPath;
    dos(r);
    if (r.cf())
        return false;
    *dir = m_.mem().read_asciiz(linear(seg_, kPath), 67);
    return true;
}

uint64_t DosShell::free_bytes(int drive) {
    Regs r;
    r.eax = 0x3600;
    r.edx = uint32_t(drive + 1);
    dos(r);
    if (r.ax() == 0xFFFF)
        return 0;
    return uint64_t(r.ax()) * r.cx() * r.bx();
}

// The root process's environment: the one every program gets a copy of.
std::vector<std::string> DosShell::environment() {
    uint16_t env = m_.rw(m_.dos().root_psp(), psp::kEnvSeg);
    std::vector<std::string> out;
    uint16_t at = 0;
    while (m_.rb(env, at) && at < 0x8000) {
        std::string v = m_.mem().read_asciiz(linear(env, at), 0x400);
        out.push_back(v);
        at = uint16_t(at + v.size() + 1);
    }
    return out;
}

bool DosShell::set_environment(const std::vector<std::string>& vars) {
    uint16_t env = m_.rw(m_.dos().root_psp(), psp::kEnvSeg);
    size_t room = size_t(m_.rw(uint16_t(env - 1), 3)) * 16;
    std::string block;
    for (const std::string& v : vars)
        block += v + '\0';
    block += '\0';
    if (block.size() > room)
        return false;
    block.resize(room, '\0');
    m_.write(env, 0, std::vector<uint8_t>(block.begin(), block.end()));
    return true;
}

bool DosShell::read_key(SessionHost::Key* key) {
    *key = SessionHost::Key();
    Regs r;
    r.eax = 0x0700;
    if (!dos(r))
        return false;
    key->ascii = r.al();
    // Ctrl-Break puts 0000h in the keyboard buffer and notes the break: that
    // entry is the whole key (a second read would take the next key typed).
    bool broke = m_.dos().take_break();
    if (key->ascii == 0 && !broke) {
        r = Regs();
        r.eax = 0x0700;
        if (!dos(r))
            return false;
        key->scan = r.al();
    }
    key->ctrl_c = key->ascii == 0x03 || (key->ascii == 0 && key->scan == 0) || broke;
    return true;
}

bool DosShell::take_break() {
    Keyboard& kb = m_.keyboard();
    bool broke = m_.dos().take_break();
    if (!kb.empty() && (kb.front().ascii == 0x03 || kb.front().word() == 0)) {
        kb.pop();
        return true;
    }
    return broke;
}

void DosShell::clear_screen() {
    Regs r;
    r.eax = 0x0600;
    r.ebx = 0x0700;
    r.edx = 0x184F;
    m_.client().call_interrupt(0x10, r);
    r = Regs();
    r.eax = 0x0200;
    m_.client().call_interrupt(0x10, r);
}

}  // namespace emu
