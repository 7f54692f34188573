// Handle-based file functions on the host's drives and the character
// devices, with the faults a test can inject.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <ctime>
#include <algorithm>
#include <unistd.h>

#include <cstdio>

#include "emu/bios/bios.h"
#include "emu/dos/dos.h"
#include "emu/bios/rom.h"

namespace emu {

namespace {
using namespace doserr;

// An open file's length on the host; 0 when the host cannot say.
uint64_t host_size(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool host_read_only(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}
bool host_exists(const std::string& p, bool* dir = nullptr) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return false;
    if (dir)
        *dir = S_ISDIR(st.st_mode);
    return true;
}

// "CON", "C:\DIR\NUL.TXT" ...: DOS finds devices by name in any directory,
// with any extension.
OpenFile::Kind device_name(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    base = base.substr(0, base.find('.'));
    for (char& c : base)
        c = char(toupper(static_cast<unsigned char>(c)));
    if (base == "CON")
        return OpenFile::Con;
    if (base == "PRN" || base == "LPT1")
        return OpenFile::Prn;
    if (base == "NUL")
        return OpenFile::Nul;
    return OpenFile::Free;
}
}  // namespace

OpenFile* Dos::handle_file(uint16_t handle, int* sft_index) {
    Memory& mem = mem_;
    if (handle >= mem.rw(linear(current_, psp::kJftSize)))
        return nullptr;
    uint8_t s = mem.rb(mem.far_linear(linear(current_, psp::kJftPtr)) + handle);
    if (s >= sft_.size() || sft_[s].kind == OpenFile::Free)
        return nullptr;
    if (sft_index)
        *sft_index = s;
    return &sft_[s];
}

// The current process's first free handle; -1 when its table is full.
int Dos::free_handle() const {
    uint32_t jft = mem_.far_linear(linear(current_, psp::kJftPtr));
    uint16_t n = mem_.rw(linear(current_, psp::kJftSize));
    for (uint16_t h = 0; h < n; h++)
        if (mem_.rb(jft + h) == 0xFF)
            return h;
    return -1;
}

// The first free entry of the system file table; -1 when it is full.
int Dos::free_sft_entry() const {
    for (size_t i = 0; i < sft_.size(); i++)
        if (sft_[i].kind == OpenFile::Free)
            return int(i);
    return -1;
}

int Dos::new_handle(int sft_index, uint16_t* handle) {
    int h = free_handle();
    if (h < 0)
        return kTooManyOpenFiles;
    mem_.wb(mem_.far_linear(linear(current_, psp::kJftPtr)) + uint16_t(h), uint8_t(sft_index));
    *handle = uint16_t(h);
    return 0;
}

int Dos::open_host(const std::string& dos_path, uint8_t access, bool create, uint16_t* handle) {
    OpenFile f;
    f.mode = access & 7;
    if (f.mode > 2)
        return kInvalidAccess;
    f.kind = device_name(dos_path);
    if (f.kind == OpenFile::Free) {
        if (int err = open_drive_file(dos_path, create, &f))
            return err;
    }
    return add_open_file(f, handle);
}

// A file on a drive, opened for f's access (creating or truncating it with
// `create`, then read/write) as the host allows it, into f.
int Dos::open_drive_file(const std::string& dos_path, bool create, OpenFile* f) {
    std::string host;
    int drive = 0;
    if (int err = drives_.resolve(dos_path, &host, &drive))
        return err;
    bool dir = false;
    bool exists = host_exists(host, &dir);
    if (dir)
        return kAccessDenied;
    if (!create && !exists)
        return kFileNotFound;
    if (exists && (create || f->mode != 0) && host_read_only(host))
        return kAccessDenied;
    if (faults_.max_open_files >= 0 && open_files() >= faults_.max_open_files)
        return kTooManyOpenFiles;
    // Before the host file is touched: creating a file truncates it.
    if (free_handle() < 0 || free_sft_entry() < 0)
        return kTooManyOpenFiles;
    int flags = create ? O_RDWR | O_CREAT | O_TRUNC : f->mode == 0 ? O_RDONLY : f->mode == 1 ? O_WRONLY : O_RDWR;
    int fd = ::open(host.c_str(), flags, 0644);
    if (fd < 0)
        return create ? kPathNotFound : kAccessDenied;
    f->kind = OpenFile::File;
    f->fd = fd;
    f->host_path = host;
    f->drive = uint8_t(drive);
    if (create)
        f->mode = 2;
    return 0;
}

int Dos::open_files() const {
    return int(std::count_if(sft_.begin(), sft_.end(), [](const OpenFile& f) { return f.kind == OpenFile::File; }));
}

// f into the first free entry of the system file table, with a new handle
// of the current process for it; when there is none, f's host file is
// closed again.
int Dos::add_open_file(OpenFile f, uint16_t* handle) {
    int slot = free_sft_entry();
    int err = slot < 0 ? kTooManyOpenFiles : new_handle(slot, handle);
    if (err) {
        if (f.fd >= 0)
            ::close(f.fd);
        return err;
    }
    f.refs = 1;
    sft_[slot] = f;
    return 0;
}

void Dos::redirect_stdout(const std::string& dos_path) {
    uint16_t saved = current_, h;
    current_ = root_;
    Memory& mem = mem_;
    // Open it as a new handle of the root process, then move it to handle 1.
    if (open_host(dos_path, 1, true, &h) == 0) {
        uint32_t jft = linear(root_, psp::kJft);
        uint8_t s = mem.rb(jft + h);
        mem.wb(jft + h, 0xFF);
        close_handle(root_, 1);
        mem.wb(jft + 1, s);
    }
    current_ = saved;
}

void Dos::stdout_to_console() {
    close_handle(root_, 1);
    mem_.wb(linear(root_, psp::kJft + 1), 0);
    sft_[0].refs++;
}

void Dos::raise_critical(Regs& r, uint8_t code, bool device, bool write) {
    Memory& mem = mem_;
    pending_.regs = r;
    pending_.frame_sp = r.sp();
    // As DOS does, the caller's registers lie on the stack under the int 24h
    // frame.
    uint16_t sp = r.sp();
    const uint16_t saved[9] = {r.ax(), r.bx(), r.cx(), r.dx(), r.si(), r.di(), r.bp(), r.ds, r.es};
    for (int i = 8; i >= 0; i--) {
        sp = uint16_t(sp - 2);
        mem.ww(linear(r.ss, sp), saved[i]);
    }
    uint16_t flags = mem.rw(frame(r) + 4);
    sp = uint16_t(sp - 6);
    mem.ww(linear(r.ss, sp), rom_.crit_call);
    mem.ww(linear(r.ss, sp + 2), kRomSeg);
    mem.ww(linear(r.ss, sp + 4), flags);
    Regs::set16(r.esp, sp);
    // Ignore, retry and fail are all allowed.
    uint8_t ah = uint8_t(0x38 | (write ? 1 : 0) | (device ? 0x80 : 0x06));
    Regs::set16(r.eax, uint16_t(ah << 8 | (device ? 0 : 2)));
    Regs::set16(r.edi, code);
    Regs::set16(r.ebp, kRomSeg);
    Regs::set16(r.esi, rom_.prn_device);
    set_error_mode(1);
}

void Dos::crit_done(Regs& r) {
    Memory& mem = mem_;
    uint8_t action = r.al();
    uint16_t v[9];
    uint16_t sp = r.sp();
    for (int i = 0; i < 9; i++, sp = uint16_t(sp + 2))
        v[i] = mem.rw(linear(r.ss, sp));
    Regs::set16(r.eax, v[0]);
    Regs::set16(r.ebx, v[1]);
    Regs::set16(r.ecx, v[2]);
    Regs::set16(r.edx, v[3]);
    Regs::set16(r.esi, v[4]);
    Regs::set16(r.edi, v[5]);
    Regs::set16(r.ebp, v[6]);
    r.ds = v[7];
    r.es = v[8];
    Regs::set16(r.esp, sp);
    set_error_mode(0);
    switch (action) {
    case 0:  // ignore: the call reports success
        set_result(r, false, r.ah() == 0x40 || r.ah() == 0x3F ? r.cx() : r.ax());
        break;
    case 1:
        int21(r);
        break;
    case 2:
        terminate(r, 0, 2, 0);
        break;
    default:
        set_result(r, true, kFailedInt24);
    }
}

void Dos::crit_default(Regs& r) { Regs::setlo(r.eax, 3); }

bool Dos::fn_read(Regs& r) {
    Memory& mem = mem_;
    OpenFile* f = handle_file(r.bx());
    if (!f)
        return set_result(r, true, kInvalidHandle);
    if (f->mode == 1)
        return set_result(r, true, kAccessDenied);
    uint32_t dst = linear(r.ds, r.dx());
    uint16_t n = r.cx();
    switch (f->kind) {
    case OpenFile::File: {
        std::vector<uint8_t> buf(n);
        ssize_t got = n ? ::pread(f->fd, buf.data(), n, f->pos) : 0;
        if (got < 0)
            got = 0;
        mem.write(dst, buf.data(), size_t(got));
        f->pos += uint32_t(got);
        return set_result(r, false, uint16_t(got));
    }
    case OpenFile::Con:
        return console_read(r, dst, n);
    default:
        return set_result(r, false, 0);
    }
}

// Cooked console input through a handle: DOS reads a whole line with
// editing and echo, then hands it out, CR LF included, as the reads ask.
bool Dos::console_read(Regs& r, uint32_t dst, uint16_t n) {
    Keyboard& kb = kb_;
    while (con_input_.empty()) {
        if (kb.empty())
            return false;
        if (check_break(r)) {
            line_.clear();
            return true;
        }
        uint8_t c = kb.pop().ascii;
        if (c == 0x0D) {
            con_input_ = line_ + "\r\n";
            line_.clear();
            const uint8_t crlf[2] = {0x0D, 0x0A};
            console_write(crlf, 2);
        } else if (c == 0x08) {
            if (!line_.empty()) {
                line_.pop_back();
                const uint8_t bs[3] = {8, ' ', 8};
                console_write(bs, 3);
            }
        } else if (c != 0 && c != 0xE0 && line_.size() < 126) {
            line_.push_back(char(c));
            console_write(&c, 1);
        }
    }
    size_t take = std::min<size_t>(n, con_input_.size());
    mem_.write(dst, con_input_.data(), take);
    con_input_.erase(0, take);
    return set_result(r, false, uint16_t(take));
}

bool Dos::fn_write(Regs& r) {
    OpenFile* f = handle_file(r.bx());
    if (!f)
        return set_result(r, true, kInvalidHandle);
    if (f->mode == 0)
        return set_result(r, true, kAccessDenied);
    if (raise_write_fault(r, *f))
        return true;
    uint16_t n = r.cx();
    std::vector<uint8_t> buf(n);
    mem_.read(linear(r.ds, r.dx()), buf.data(), n);
    switch (f->kind) {
    case OpenFile::File:
        return write_file(r, *f, buf);
    case OpenFile::Con:
        if (check_break(r))
            return true;
        console_write(buf.data(), n);
        return set_result(r, false, n);
    default:
        return set_result(r, false, n);
    }
}

// The critical errors a test injects, and the printer that is switched
// off: true when the write raised one (int 24h then decides).
bool Dos::raise_write_fault(Regs& r, const OpenFile& f) {
    if (faults_.critical_writes > 0 && (faults_.critical_handle < 0 || faults_.critical_handle == r.bx())) {
        faults_.critical_writes--;
        raise_critical(r, faults_.critical_code, f.kind != OpenFile::File, true);
        return true;
    }
    if (f.kind == OpenFile::Prn && faults_.printer_not_ready) {
        raise_critical(r, 0x02, true, true);
        return true;
    }
    return false;
}

// Writes at the file's position; a zero-length write sets the file's end
// there. With the test's disk-space limit, only what still fits is written,
// as on a full disk: the caller sees fewer bytes than it asked for.
bool Dos::write_file(Regs& r, OpenFile& f, const std::vector<uint8_t>& buf) {
    if (buf.empty()) {
        if (::ftruncate(f.fd, f.pos) != 0)
            return set_result(r, true, kAccessDenied);
        return set_result(r, false, 0);
    }
    uint64_t old_end = host_size(f.fd);
    size_t take = room_on_disk(old_end, f.pos, buf.size());
    ssize_t put = take ? ::pwrite(f.fd, buf.data(), take, f.pos) : 0;
    if (put < 0)
        put = 0;
    if (faults_.disk_space >= 0)
        faults_.disk_space -= int64_t(std::max<uint64_t>(old_end, f.pos + uint64_t(put)) - old_end);
    f.pos += uint32_t(put);
    f.written = true;
    return set_result(r, false, uint16_t(put));
}

// Of n bytes written at `pos` into a file that ends at `end`, those the
// disk-space limit leaves room for.
size_t Dos::room_on_disk(uint64_t end, uint32_t pos, size_t n) const {
    if (faults_.disk_space < 0)
        return n;
    uint64_t growth = std::max<uint64_t>(end, pos + uint64_t(n)) - end;
    if (growth <= uint64_t(faults_.disk_space))
        return n;
    uint64_t over = growth - uint64_t(faults_.disk_space);
    return over >= n ? 0 : size_t(n - over);
}

bool Dos::undeletable(const std::string& host) const {
    for (const std::string& p : faults_.undeletable) {
        std::string h;
        if (drives_.resolve(p, &h) == 0 && h == host)
            return true;
    }
    return false;
}

namespace {
// 4400h: a device's attribute word, or a file's drive with bit 6 set while
// the file is unwritten.
uint16_t device_info(const OpenFile& f) {
    switch (f.kind) {
    case OpenFile::Con:
        return 0x80D3;  // device: console in and out, special
    case OpenFile::Nul:
        return 0x8084;
    case OpenFile::Prn:
        return 0xA8C0;
    default:
        return uint16_t(f.drive | (f.written ? 0 : 0x40));
    }
}
}  // namespace

// 4406h: the console has a key waiting; a file has bytes after its
// position (00h at and past the end); NUL and PRN give nothing.
bool Dos::input_ready(const OpenFile& f) const {
    if (f.kind == OpenFile::Con)
        return !kb_.empty();
    if (f.kind != OpenFile::File)
        return false;
    return uint64_t(f.pos) < host_size(f.fd);
}

bool Dos::fn_ioctl(Regs& r) {
    OpenFile* f = nullptr;
    if (r.al() <= 0x07) {
        f = handle_file(r.bx());
        if (!f)
            return set_result(r, true, kInvalidHandle);
    }
    switch (r.al()) {
    case 0x00:
        Regs::set16(r.edx, device_info(*f));
        return set_result(r, false, r.dx());
    case 0x01:
        return set_result(r, false, r.ax());
    case 0x06:  // input status
        Regs::setlo(r.eax, input_ready(*f) ? 0xFF : 0);
        set_frame_flag(r, kFlagCF, false);
        return true;
    case 0x07:
        Regs::setlo(r.eax, 0xFF);
        set_frame_flag(r, kFlagCF, false);
        return true;
    case 0x08:  // removable? every drive here is a fixed disk
    case 0x09:  // remote? none is
        if (!drives_.valid(r.bl() ? r.bl() - 1 : drives_.current()))
            return set_result(r, true, kInvalidDrive);
        Regs::set16(r.edx, 0);
        return set_result(r, false, r.al() == 0x08 ? 1 : r.ax());
    default:
        return set_result(r, true, kInvalidFunction);
    }
}

// A path argument: DOS takes at most 128 bytes with the NUL; a longer one
// is not cut but not found (3).
int Dos::path_at(uint16_t seg, uint16_t off, std::string* path) const {
    *path = mem_.read_asciiz(linear(seg, off), kMaxPathArg + 1);
    return path->size() > kMaxPathArg ? kPathNotFound : 0;
}

int Dos::path_at_dx(const Regs& r, std::string* path) const { return path_at(r.ds, r.dx(), path); }

// The host path of the DOS path at DS:DX (with `is_dir`, a directory that
// keeps DOS's depth itself), or the error for it.
int Dos::host_at_dx(const Regs& r, std::string* host, bool is_dir) const {
    std::string path;
    if (int err = path_at_dx(r, &path))
        return err;
    return drives_.resolve(path, host, nullptr, is_dir);
}

bool Dos::fn_make_remove_dir(Regs& r) {
    std::string host;
    if (int err = host_at_dx(r, &host, r.ah() == 0x39))
        return set_result(r, true, uint16_t(err));
    int rc = r.ah() == 0x39 ? ::mkdir(host.c_str(), 0755) : ::rmdir(host.c_str());
    return set_result(r, rc != 0, rc ? kAccessDenied : r.ax());
}

bool Dos::fn_chdir(Regs& r) {
    std::string path;
    int err = path_at_dx(r, &path);
    if (!err)
        err = drives_.chdir(path);
    return set_result(r, err != 0, err ? uint16_t(err) : r.ax());
}

// 3Ch creates or truncates; 5Bh creates only a new file.
bool Dos::fn_create(Regs& r) {
    std::string path;
    if (int err = path_at_dx(r, &path))
        return set_result(r, true, uint16_t(err));
    uint16_t h;
    if (r.ah() == 0x5B) {
        std::string host;
        if (drives_.resolve(path, &host) == 0 && host_exists(host))
            return set_result(r, true, kFileExists);
    }
    int err = open_host(path, 2, true, &h);
    if (!err && (r.cx() & 1)) {
        OpenFile* f = handle_file(h);
        if (f && f->kind == OpenFile::File)
            ::chmod(f->host_path.c_str(), 0444);
    }
    return set_result(r, err != 0, err ? uint16_t(err) : h);
}

bool Dos::fn_open(Regs& r) {
    uint16_t h;
    std::string path;
    int err = path_at_dx(r, &path);
    if (!err)
        err = open_host(path, r.al(), false, &h);
    return set_result(r, err != 0, err ? uint16_t(err) : h);
}

bool Dos::fn_close(Regs& r) {
    if (!handle_file(r.bx()))
        return set_result(r, true, kInvalidHandle);
    close_handle(current_, r.bx());
    return set_result(r, false, r.ax());
}

bool Dos::fn_delete(Regs& r) {
    std::string host;
    if (int err = host_at_dx(r, &host))
        return set_result(r, true, uint16_t(err));
    bool dir = false;
    if (!host_exists(host, &dir))
        return set_result(r, true, kFileNotFound);
    if (dir || faults_.refuse_delete || host_read_only(host) || undeletable(host))
        return set_result(r, true, kAccessDenied);
    if (::unlink(host.c_str()) != 0)
        return set_result(r, true, kAccessDenied);
    return set_result(r, false, r.ax());
}

bool Dos::fn_seek(Regs& r) {
    OpenFile* f = handle_file(r.bx());
    if (!f)
        return set_result(r, true, kInvalidHandle);
    if (r.al() > 2)
        return set_result(r, true, kInvalidFunction);
    uint32_t off = uint32_t(r.cx()) << 16 | r.dx();
    uint32_t base = 0;
    if (r.al() == 1)
        base = f->pos;
    if (r.al() == 2 && f->kind == OpenFile::File)
        base = uint32_t(host_size(f->fd));
    f->pos = f->kind == OpenFile::File ? base + off : 0;
    Regs::set16(r.edx, uint16_t(f->pos >> 16));
    return set_result(r, false, uint16_t(f->pos));
}

bool Dos::fn_attributes(Regs& r) {
    std::string host;
    if (int err = host_at_dx(r, &host))
        return set_result(r, true, uint16_t(err));
    bool dir = false;
    if (!host_exists(host, &dir))
        return set_result(r, true, kFileNotFound);
    if (r.al() == 0) {
        uint16_t attr = uint16_t((dir ? 0x10 : 0x20) | (host_read_only(host) ? 1 : 0));
        Regs::set16(r.ecx, attr);
        return set_result(r, false, attr);
    }
    ::chmod(host.c_str(), (r.cx() & 1) ? 0444 : 0644);
    return set_result(r, false, r.ax());
}

// 45h duplicates handle BX; 46h makes handle CX refer to what BX does.
bool Dos::fn_dup(Regs& r) {
    int s;
    uint16_t h;
    OpenFile* f = handle_file(r.bx(), &s);
    if (!f)
        return set_result(r, true, kInvalidHandle);
    if (r.ah() == 0x45) {
        int err = new_handle(s, &h);
        if (err)
            return set_result(r, true, uint16_t(err));
        f->refs++;
        return set_result(r, false, h);
    }
    if (r.cx() >= mem_.rw(linear(current_, psp::kJftSize)))
        return set_result(r, true, kInvalidHandle);
    if (handle_file(r.cx()))
        close_handle(current_, r.cx());
    mem_.wb(mem_.far_linear(linear(current_, psp::kJftPtr)) + r.cx(), uint8_t(s));
    f->refs++;
    return set_result(r, false, r.ax());
}

bool Dos::fn_getcwd(Regs& r) {
    const HostDrive* d = drives_.drive(r.dl() ? r.dl() - 1 : drives_.current());
    if (!d)
        return set_result(r, true, kInvalidDrive);
    // The drives keep DOS's depth: the name fits the caller's 64 bytes.
    std::string c = d->cwd().substr(0, HostDrive::kMaxDirPath);
    mem_.write(linear(r.ds, r.si()), c.c_str(), c.size() + 1);
    return set_result(r, false, 0x0100);
}

std::string fcb_name(const std::string& name) {
    std::string out(11, ' ');
    if (name == "." || name == "..") {
        out.replace(0, name.size(), name);
        return out;
    }
    size_t dot = name.find('.');
    auto part = [&](const std::string& p, size_t at, size_t width) {
        for (size_t i = 0; i < p.size() && i < width; i++) {
            if (p[i] == '*') {
                for (size_t j = i; j < width; j++)
                    out[at + j] = '?';
                return;
            }
            out[at + i] = char(toupper(static_cast<unsigned char>(p[i])));
        }
    };
    part(name.substr(0, dot), 0, 8);
    if (dot != std::string::npos)
        part(name.substr(dot + 1), 8, 3);
    return out;
}

// Find first (4Eh: DS:DX the path, wildcards in its last part, CX the
// attributes) and find next (4Fh) through the DTA, laid out as DOS lays it
// out: 21 bytes of search state (the drive, the name as 11 FCB characters,
// the attributes, the next entry's number, the directory), then what was
// found: attribute, time, date, size and the name as ASCIIZ. Read-only,
// archive and normal entries always match; directories only when CX asks
// for them. There are no hidden or system entries here, and no volume label.
namespace {
namespace dta {
constexpr uint16_t kDrive = 0x00;
constexpr uint16_t kPattern = 0x01;  // 11 characters, '?' for any
constexpr uint16_t kSearchAttr = 0x0C;
constexpr uint16_t kEntry = 0x0D;  // the next entry to look at
constexpr uint16_t kDir = 0x0F;    // the directory: a number of the kernel's
constexpr uint16_t kAttr = 0x15;
constexpr uint16_t kTime = 0x16;
constexpr uint16_t kDate = 0x18;
constexpr uint16_t kSize = 0x1A;
constexpr uint16_t kName = 0x1E;
}  // namespace dta

constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrLabel = 0x08,
                  kAttrDirectory = 0x10, kAttrArchive = 0x20;

bool fcb_match(const std::string& pattern, const std::string& name) {
    for (size_t i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i])
            return false;
    return true;
}

// What the DTA shows of an entry found: its attribute, the time and date of
// its last change as DOS packs them (years clamped to 1980..2107), its size
// and its name.
void put_found(Memory& mem, uint32_t d, uint8_t attr, const struct stat& st, const std::string& name) {
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    int year = std::clamp(t.tm_year + 1900, 1980, 2107);
    mem.wb(d + dta::kAttr, attr);
    mem.ww(d + dta::kTime, uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2));
    mem.ww(d + dta::kDate, uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday));
    uint32_t size = attr & kAttrDirectory ? 0 : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
    mem.ww(d + dta::kSize, uint16_t(size));
    mem.ww(d + dta::kSize + 2, uint16_t(size >> 16));
    mem.write(d + dta::kName, name.c_str(), name.size() + 1);
}
}  // namespace

bool Dos::fn_find(Regs& r) {
    uint32_t d = linear(dta_seg_, dta_off_);
    Search s;
    if (int err = r.ah() == 0x4E ? begin_search(r, d, &s) : resume_search(d, &s))
        return set_result(r, true, uint16_t(err));
    uint16_t none = r.ah() == 0x4E ? kFileNotFound : kNoMoreFiles;
    if (s.attrs == kAttrLabel)
        return set_result(r, true, none);  // no volume label
    std::vector<HostDrive::Entry> list = directory_entries(mem_.rb(d + dta::kDrive) - 1, s.dir);
    for (; s.entry < list.size(); s.entry++) {
        if (found(d, s, list[s.entry])) {
            mem_.ww(d + dta::kEntry, uint16_t(s.entry + 1));
            return set_result(r, false, 0);
        }
    }
    mem_.ww(d + dta::kEntry, s.entry);
    return set_result(r, true, none);
}

// 4Eh: the search for DS:DX with the attributes CX, from the directory's
// first entry, noted in the DTA for 4Fh.
int Dos::begin_search(const Regs& r, uint32_t d, Search* s) {
    std::string path;
    if (int err = path_at_dx(r, &path))
        return err;
    size_t cut = path.find_last_of("\\/:");
    std::string where = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    std::string name = path.substr(cut == std::string::npos ? 0 : cut + 1);
    if (where.empty() || where.back() != ':')
        where += ".";  // "C:" and "" stay the drive's current directory
    int drive = 0;
    if (int err = drives_.resolve(where, &s->dir, &drive))
        return err;
    bool is_dir = false;
    if (!host_exists(s->dir, &is_dir) || !is_dir)
        return kPathNotFound;
    if (name.empty())
        return kNoMoreFiles;
    std::string dos;
    if (int err = drives_.drive(drive)->dos_component(s->dir, name, &dos))
        return err;
    s->pattern = fcb_name(dos);
    s->attrs = r.cl();
    s->entry = 0;
    mem_.wb(d + dta::kDrive, uint8_t(drive + 1));
    mem_.write(d + dta::kPattern, s->pattern.data(), 11);
    mem_.wb(d + dta::kSearchAttr, s->attrs);
    mem_.ww(d + dta::kDir, search_dir_number(s->dir));
    return 0;
}

// The number that stands for a searched directory in the DTA.
uint16_t Dos::search_dir_number(const std::string& dir) {
    auto at = std::find(search_dirs_.begin(), search_dirs_.end(), dir);
    if (at == search_dirs_.end())
        at = search_dirs_.insert(at, dir);
    return uint16_t(at - search_dirs_.begin());
}

// 4Fh: the search the DTA holds, from its next entry on.
int Dos::resume_search(uint32_t d, Search* s) const {
    s->pattern.resize(11);
    for (size_t i = 0; i < 11; i++)
        s->pattern[i] = char(mem_.rb(d + dta::kPattern + uint32_t(i)));
    s->attrs = mem_.rb(d + dta::kSearchAttr);
    s->entry = mem_.rw(d + dta::kEntry);
    uint16_t number = mem_.rw(d + dta::kDir);
    if (number >= search_dirs_.size())
        return kNoMoreFiles;
    s->dir = search_dirs_[number];
    return 0;
}

// The entries of a host directory as DOS keeps them: "." and ".." first
// below a drive's root.
std::vector<HostDrive::Entry> Dos::directory_entries(int drive, const std::string& dir) const {
    std::vector<HostDrive::Entry> list;
    const HostDrive* hd = drives_.drive(drive);
    if (!hd)
        return list;
    if (hd->root() != dir)
        list = {{".", "."}, {"..", ".."}};
    for (auto& e : hd->list(dir))
        list.push_back(e);
    return list;
}

// Whether the search shows entry e (a file or directory whose name matches,
// with no attribute the search leaves out); if so, it is in the DTA.
bool Dos::found(uint32_t d, const Search& s, const HostDrive::Entry& e) {
    struct stat st;
    if (::stat((s.dir + "/" + e.host).c_str(), &st) != 0)
        return false;
    bool is_dir = S_ISDIR(st.st_mode);
    if (!is_dir && !S_ISREG(st.st_mode))
        return false;
    uint8_t attr = uint8_t((is_dir ? kAttrDirectory : kAttrArchive) | (st.st_mode & S_IWUSR ? 0 : kAttrReadOnly));
    if (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~s.attrs)
        return false;
    if (!fcb_match(s.pattern, fcb_name(e.dos)))
        return false;
    put_found(mem_, d, attr, st, e.dos);
    return true;
}

// 36h: the free space of drive DL (0 the current one) as a FAT disk gives
// it: 32 KiB clusters of 64 sectors, at most 65,535 of them (2 GiB).
bool Dos::fn_disk_free(Regs& r) {
    const HostDrive* hd = drives_.drive(r.dl() ? r.dl() - 1 : drives_.current());
    struct statvfs fs;
    if (!hd || ::statvfs(hd->root().c_str(), &fs) != 0) {
        Regs::set16(r.eax, 0xFFFF);
        return true;
    }
    constexpr uint64_t kCluster = 64 * 512;
    auto clusters = [](uint64_t bytes) { return uint16_t(std::min<uint64_t>(bytes / kCluster, 0xFFFF)); };
    Regs::set16(r.eax, 64);
    Regs::set16(r.ebx, clusters(uint64_t(fs.f_bavail) * fs.f_frsize));
    Regs::set16(r.ecx, 512);
    Regs::set16(r.edx, clusters(uint64_t(fs.f_blocks) * fs.f_frsize));
    return true;
}

// 56h: as DOS, a read-only file keeps its name (5).
bool Dos::fn_rename(Regs& r) {
    std::string path, to;
    int bad = path_at_dx(r, &path);
    if (int err = bad ? bad : path_at(r.es, r.di(), &to))
        return set_result(r, true, uint16_t(err));
    std::string from_host, to_host;
    int from_drive = 0, to_drive = 0;
    if (int err = drives_.resolve(path, &from_host, &from_drive))
        return set_result(r, true, uint16_t(err));
    if (int err = drives_.resolve(to, &to_host, &to_drive))
        return set_result(r, true, uint16_t(err));
    // A rename moves a directory entry; it cannot carry a file to another disk.
    if (from_drive != to_drive)
        return set_result(r, true, kNotSameDevice);
    if (!host_exists(from_host))
        return set_result(r, true, kFileNotFound);
    if (faults_.refuse_rename || host_exists(to_host) || undeletable(from_host) || host_read_only(from_host))
        return set_result(r, true, kAccessDenied);
    if (::rename(from_host.c_str(), to_host.c_str()) != 0)
        return set_result(r, true, kAccessDenied);
    return set_result(r, false, r.ax());
}

// 5700h gives a file's time (CX) and date (DX) of its last change, as find
// first packs them; 5701h sets them at once (DOS sets them at the close: a
// write after 5701h changes them here). Devices give 13 Dec 2026, 00:00.
bool Dos::fn_file_time(Regs& r) {
    OpenFile* f = handle_file(r.bx());
    if (!f)
        return set_result(r, true, kInvalidHandle);
    if (r.al() > 1)
        return set_result(r, true, kInvalidFunction);
    struct stat st;
    bool file = f->kind == OpenFile::File && ::fstat(f->fd, &st) == 0;
    if (r.al() == 1) {
        struct tm t = {};
        t.tm_year = 80 + (r.dx() >> 9), t.tm_mon = ((r.dx() >> 5) & 15) - 1, t.tm_mday = r.dx() & 31;
        t.tm_hour = r.cx() >> 11, t.tm_min = (r.cx() >> 5) & 63, t.tm_sec = (r.cx() & 31) * 2, t.tm_isdst = -1;
        struct timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
        if (file)
            ::futimens(f->fd, times);
        return set_result(r, false, r.ax());
    }
    struct tm t = {};
    if (file)
        localtime_r(&st.st_mtime, &t);
    int year = file ? std::clamp(t.tm_year + 1900, 1980, 2107) : 2026;
    Regs::set16(r.ecx, file ? uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2) : 0);
    Regs::set16(r.edx, file ? uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday) : 0x5D8D);
    return set_result(r, false, r.ax());
}

bool Dos::fn_handle_count(Regs& r) { return set_result(r, r.bx() > 20, r.bx() > 20 ? kNoMemory : r.ax()); }

bool Dos::fn_commit(Regs& r) {
    bool ok = handle_file(r.bx()) != nullptr;
    return set_result(r, !ok, ok ? r.ax() : kInvalidHandle);
}

}  // namespace emu
