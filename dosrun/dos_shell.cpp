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

void DosShell::put_path(uint16_t at, const std::string& path) {
    std::vector<uint8_t> b(path.begin(), path.begin() + std::min<size_t>(path.size(), 127));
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

int DosShell::open(const std::string& path, uint8_t mode, bool create, uint16_t* handle) {
    put_path(kPath, path);
    Regs r;
    r.eax = create ? 0x5B00 : 0x3D00 | mode;
    r.edx = kPath;
    dos(r);
    *handle = r.ax();
    return r.cf() ? r.ax() : 0;
}

void DosShell::close(uint16_t handle) {
    Regs r;
    r.eax = 0x3E00;
    r.ebx = handle;
    dos(r);
}

int DosShell::read_file(const std::string& path, std::string* bytes) {
    bytes->clear();
    uint16_t h;
    if (int err = open(path, 0, false, &h))
        return err;
    for (;;) {
        Regs r;
        r.eax = 0x3F00;
        r.ebx = h;
        r.ecx = kBufSize;
        r.edx = kBuf;
        dos(r);
        if (r.cf()) {
            close(h);
            return r.ax();
        }
        if (r.ax() == 0)
            break;
        auto v = m_.read(seg_, kBuf, r.ax());
        bytes->append(v.begin(), v.end());
    }
    close(h);
    return 0;
}

int DosShell::write_all(uint16_t handle, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += kBufSize) {
        size_t n = std::min<size_t>(kBufSize, bytes.size() - at);
        m_.write(seg_, kBuf, std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + n)));
        Regs r;
        r.eax = 0x4000;
        r.ebx = handle;
        r.ecx = uint32_t(n);
        r.edx = kBuf;
        dos(r);
        if (r.cf())
            return r.ax();
        if (r.ax() != n)
            return doserr::kAccessDenied;  // the disk is full
    }
    return 0;
}

int DosShell::write_file(const std::string& path, const std::string& bytes) {
    size_t cut = path.find_last_of("\\:");
    std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    // A new file beside the old one, under a name no file has.
    std::string temp;
    uint16_t h = 0;
    int err = doserr::kFileExists;
    for (int n = 0; n < 100 && err == doserr::kFileExists; n++) {
        temp = dir + "COPY$" + std::to_string(n) + ".$$$";
        err = open(temp, 2, true, &h);
    }
    if (err)
        return err;
    err = write_all(h, bytes);
    close(h);
    if (err) {
        path_op(SessionHost::PathOp::Delete, temp, "");
        return err;
    }
    std::vector<DirEntry> old;
    bool exists = find_files(path, 0, &old) == 0 && !old.empty();
    std::string backup = dir + "COPY$OLD.$$$";
    if (exists) {
        path_op(SessionHost::PathOp::Delete, backup, "");
        if ((err = path_op(SessionHost::PathOp::Rename, path, backup))) {
            path_op(SessionHost::PathOp::Delete, temp, "");
            return err;
        }
    }
    if ((err = path_op(SessionHost::PathOp::Rename, temp, path))) {
        if (exists)
            path_op(SessionHost::PathOp::Rename, backup, path);
        path_op(SessionHost::PathOp::Delete, temp, "");
        return err;
    }
    if (exists)
        path_op(SessionHost::PathOp::Delete, backup, "");
    return 0;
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
