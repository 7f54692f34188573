// Processes: the PSP, program loading, termination and staying resident.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "emu/dos/dos.h"
#include "emu/dos/loader.h"
#include "emu/bios/rom.h"

namespace emu {

namespace {
constexpr uint16_t kFirstMcb = 0x0100;
constexpr uint16_t kMemoryTop = 0xA000;  // 640 KiB
constexpr uint16_t kRootParas = 0x40;    // root PSP and the host's stack frame
constexpr uint16_t kRootFrameSp = 0x03F8;
constexpr int kJftHandles = 20;
}  // namespace

Dos::Dos(Memory& mem, Video& video, Keyboard& keyboard, Drives& drives, const Clock& clock, const RomLayout& rom)
    : mem_(mem), video_(video), kb_(keyboard), clock_(clock), rom_(rom), drives_(drives), arena_(mem), sft_(40) {}

Dos::~Dos() {
    for (auto& f : sft_)
        if (f.kind == OpenFile::File && f.fd >= 0)
            ::close(f.fd);
}

void Dos::boot() {
    Memory& mem = mem_;
    arena_.init(kFirstMcb, kMemoryTop);
    mem.fill(linear(dosdata::kSeg, 0), 0, 0x100);
    uint16_t largest;
    // Owner 0 marks a free block: the environment is held by DOS (8) until
    // the root process that owns it exists.
    uint16_t env = arena_.alloc(0x10, 8, &largest);
    root_ = arena_.alloc(kRootParas, 8, &largest);
    arena_.set_owner(env, root_);
    arena_.set_owner(root_, root_);
    arena_.set_name(root_, "COMMAND");
    const char envtext[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0";
    mem.fill(linear(env, 0), 0, 0x100);
    mem.write(linear(env, 0), envtext, sizeof envtext);
    build_psp(root_, uint16_t(root_ + kRootParas), root_, env, "");
    // The standard handles: CON for input, output and error, AUX (nothing
    // attached) for 3, PRN for 4.
    sft_[0] = OpenFile{OpenFile::Con, 3, -1, "", 0, 2, false};
    sft_[1] = OpenFile{OpenFile::Prn, 1, -1, "", 0, 2, false};
    sft_[2] = OpenFile{OpenFile::Nul, 1, -1, "", 0, 2, false};
    const uint8_t jft[5] = {0, 0, 0, 2, 1};
    mem.write(linear(root_, psp::kJft), jft, 5);
    current_ = root_;
    dta_seg_ = root_;
}

void Dos::build_psp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t env, const std::string& tail) {
    Memory& mem = mem_;
    uint32_t p = linear(psp, 0);
    mem.fill(p, 0, 0x100);
    mem.ww(p + psp::kInt20, 0x20CD);
    mem.ww(p + psp::kTopSeg, top);
    mem.wb(p + psp::kFarCall, 0x9A);
    mem.ww(p + psp::kFarCall + 1, 0xFEF0);
    mem.ww(p + psp::kFarCall + 3, 0xF01D);
    for (int i = 0; i < 3; i++)
        mem.wd(p + psp::kTerminate + i * 4u, mem.rd(0x88 + i * 4u));  // int 22h..24h
    mem.ww(p + psp::kParent, parent);
    mem.fill(p + psp::kJft, 0xFF, kJftHandles);
    mem.ww(p + psp::kEnvSeg, env);
    mem.ww(p + psp::kJftSize, kJftHandles);
    mem.ww(p + psp::kJftPtr, psp::kJft);
    mem.ww(p + psp::kJftPtr + 2, psp);
    mem.wd(p + psp::kPrevPsp, 0xFFFFFFFF);
    mem.ww(p + psp::kVersion, 0x0005);  // DOS version 5.0
    const uint8_t call21[3] = {0xCD, 0x21, 0xCB};
    mem.write(p + psp::kCall21, call21, 3);
    mem.fill(p + psp::kFcb1, 0, 0x24);
    mem.fill(p + psp::kFcb1 + 1, ' ', 11);
    mem.fill(p + psp::kFcb2 + 1, ' ', 11);
    std::string t = tail.substr(0, 126);
    mem.wb(p + psp::kTail, uint8_t(t.size()));
    mem.write(p + psp::kTail + 1, t.data(), t.size());
    mem.wb(p + psp::kTail + 1 + uint32_t(t.size()), 0x0D);
}

uint16_t Dos::make_environment(const std::string& program_path, uint16_t owner) {
    Memory& mem = mem_;
    uint32_t root_env = linear(mem.rw(linear(root_, psp::kEnvSeg)), 0);
    std::string env;
    for (size_t i = 0; i < 0x800; i++) {  // copy the strings and the final NUL
        env.push_back(char(mem.rb(uint32_t(root_env + i))));
        if (env.size() >= 2 && env[env.size() - 1] == 0 && env[env.size() - 2] == 0)
            break;
    }
    if (env.size() == 1)
        env.push_back(0);
    env.push_back(1);
    env.push_back(0);
    env += program_path;
    env.push_back(0);
    uint16_t largest;
    uint16_t seg = arena_.alloc(uint16_t((env.size() + 15) / 16), owner, &largest);
    if (seg)
        mem.write(linear(seg, 0), env.data(), env.size());
    return seg;
}

namespace {

// The program file read and parsed; a DOS error with the host's words for it.
int read_program(const std::string& host_file, ProgramImage* img, std::string* error) {
    std::vector<uint8_t> file;
    if (!read_program_file(host_file, &file)) {
        *error = "cannot read " + host_file;
        return 2;
    }
    if (int err = parse_program(file, img)) {
        *error = "bad executable format";
        return err;
    }
    return 0;
}

// The size of the program's block, PSP included: DOS gives the maximum extra
// allocation if it can, else whatever the largest free block holds as long
// as the minimum fits. 0: not even the minimum fits.
uint16_t program_paras(const ProgramImage& img, uint16_t largest) {
    uint32_t need = 0x10 + uint32_t(img.image_paras());
    uint32_t want;
    if (img.exe) {
        want = std::min<uint32_t>(need + img.max_alloc, 0xFFFF);
        need += img.min_alloc;
    } else {
        need += 0x10;  // room for a stack
        want = 0xFFFF;
    }
    if (largest < need)
        return 0;
    return uint16_t(std::min<uint32_t>(want, largest));
}

// The command tail starts with a blank, as the command interpreter passes it.
std::string command_tail(const std::string& args) {
    if (!args.empty() && args[0] != ' ' && args[0] != '\t')
        return " " + args;
    return args;
}

}  // namespace

int Dos::start_program(const std::string& host_file, const std::string& dos_name, const std::string& args, Regs* start,
                       std::string* error) {
    ProgramImage img;
    if (int err = read_program(host_file, &img, error))
        return err;
    uint16_t env = make_environment("C:\\" + dos_name, root_);
    if (!env) {
        *error = "no memory for the environment";
        return 8;
    }
    uint16_t paras = program_paras(img, arena_.largest_free());
    if (!paras) {
        arena_.free(env);
        *error = "not enough memory";
        return 8;
    }
    uint16_t largest;
    uint16_t psp = arena_.alloc(paras, 0, &largest);
    arena_.set_owner(psp, psp);
    arena_.set_owner(env, psp);
    arena_.set_name(psp, dos_name.substr(0, dos_name.find('.')));
    build_psp(psp, uint16_t(psp + paras), root_, env, command_tail(args));
    inherit_root_handles(psp);
    return_to_host_at_exit();
    *start = load_program(img, psp, paras);
    current_ = psp;
    dta_seg_ = psp;
    dta_off_ = psp::kTail;
    return 0;
}

// The child's handle table is a copy of the root's, each file one more
// reference.
void Dos::inherit_root_handles(uint16_t psp) {
    for (int h = 0; h < kJftHandles; h++) {
        uint8_t s = mem_.rb(linear(root_, uint16_t(psp::kJft + h)));
        mem_.wb(linear(psp, uint16_t(psp::kJft + h)), s);
        if (s != 0xFF && s < sft_.size())
            sft_[s].refs++;
    }
}

// Terminating a program the host started returns to the host through an
// interrupt frame on the root's stack, as if the root had called DOS.
void Dos::return_to_host_at_exit() {
    mem_.ww(linear(root_, kRootFrameSp), rom_.exit_to_host);
    mem_.ww(linear(root_, kRootFrameSp + 2), kRomSeg);
    mem_.ww(linear(root_, kRootFrameSp + 4), 0x0202);
    mem_.ww(linear(root_, psp::kSavedSp), kRootFrameSp);
    mem_.ww(linear(root_, psp::kSavedSs), root_);
}

// The image at its load segment, after the PSP, and the registers the
// program starts with: an .EXE at the entry point and stack of its header,
// relocated; a .COM at PSP:0100 with the stack at the top of its segment
// (of its block when that is smaller) on a zero word, so that a RET ends it
// through the int 20h at PSP:0000.
Regs Dos::load_program(const ProgramImage& img, uint16_t psp, uint16_t paras) {
    Regs r;
    uint16_t load = uint16_t(psp + 0x10);
    mem_.write(linear(load, 0), img.image.data(), img.image.size());
    if (img.exe) {
        for (uint32_t rel : img.relocations) {
            uint32_t at = linear(uint16_t(load + (rel >> 16)), uint16_t(rel));
            mem_.ww(at, uint16_t(mem_.rw(at) + load));
        }
        r.cs = uint16_t(load + img.cs);
        r.eip = img.ip;
        r.ss = uint16_t(load + img.ss);
        r.esp = img.sp;
    } else {
        r.cs = psp;
        r.eip = 0x100;
        r.ss = psp;
        uint32_t top = uint32_t(paras) * 16;
        r.esp = top >= 0x10000 ? 0xFFFE : (top - 2) & 0xFFFE;
        mem_.ww(linear(psp, uint16_t(r.esp)), 0);
    }
    // The other registers as DOS leaves them.
    r.ds = r.es = psp;
    r.eax = 0;
    r.ebx = 0;
    r.ecx = 0x00FF;
    r.edx = psp;
    r.esi = r.eip;
    r.edi = r.esp;
    r.ebp = 0x091C;
    r.eflags = 0x0202;
    return r;
}

void Dos::close_handle(uint16_t psp, uint16_t handle) {
    Memory& mem = mem_;
    uint32_t jft = mem.far_linear(linear(psp, psp::kJftPtr));
    uint8_t s = mem.rb(jft + handle);
    if (s == 0xFF)
        return;
    mem.wb(jft + handle, 0xFF);
    if (s >= sft_.size() || sft_[s].kind == OpenFile::Free)
        return;
    OpenFile& f = sft_[s];
    if (--f.refs <= 0) {
        if (f.kind == OpenFile::File && f.fd >= 0)
            ::close(f.fd);
        f = OpenFile{};
    }
}

void Dos::terminate(Regs& r, uint8_t code, uint8_t type, uint16_t keep_paras) {
    Memory& mem = mem_;
    uint16_t psp = current_;
    uint16_t parent = mem.rw(linear(psp, psp::kParent));
    if (psp == root_ || parent == psp) {
        failure_ = "the command interpreter itself was asked to terminate";
        return;
    }
    uint32_t term = mem.rd(linear(psp, psp::kTerminate));
    for (int i = 0; i < 3; i++)
        mem.wd(0x88 + i * 4u, mem.rd(linear(psp, uint16_t(psp::kTerminate + i * 4))));
    if (type == 3) {
        uint16_t maxp;
        arena_.resize(psp, std::max<uint16_t>(keep_paras, 6), &maxp);
    } else {
        uint16_t n = mem.rw(linear(psp, psp::kJftSize));
        for (uint16_t h = 0; h < n && h < 255; h++)
            close_handle(psp, h);
        arena_.free_owned(psp);
    }
    exit_word_ = uint16_t(type << 8 | code);
    current_ = parent;
    dta_seg_ = parent;
    dta_off_ = psp::kTail;
    // Continue at the terminate address on the stack the parent had at its
    // last DOS call.
    uint16_t ss = mem.rw(linear(parent, psp::kSavedSs)), sp = mem.rw(linear(parent, psp::kSavedSp));
    uint32_t f = linear(ss, sp);
    mem.ww(f, uint16_t(term));
    mem.ww(f + 2, uint16_t(term >> 16));
    mem.ww(f + 4, uint16_t(mem.rw(f + 4) & ~kFlagTF));
    r.ss = ss;
    Regs::set16(r.esp, sp);
}

bool Dos::int20(Regs& r) {
    terminate(r, 0, 0, 0);
    return true;
}

void Dos::divide_error(Regs& r) {
    const char msg[] = "\r\nDivide overflow\r\n";
    console_write(reinterpret_cast<const uint8_t*>(msg), sizeof msg - 1);
    terminate(r, 0xFF, 0, 0);
}

void Dos::abort_to_root() {
    Memory& mem = mem_;
    for (int depth = 0; current_ != root_ && depth < 64; depth++) {
        uint16_t psp = current_;
        for (int i = 0; i < 3; i++)
            mem.wd(0x88 + i * 4u, mem.rd(linear(psp, uint16_t(psp::kTerminate + i * 4))));
        uint16_t n = mem.rw(linear(psp, psp::kJftSize));
        for (uint16_t h = 0; h < n && h < 255; h++)
            close_handle(psp, h);
        arena_.free_owned(psp);
        current_ = mem.rw(linear(psp, psp::kParent));
    }
    current_ = root_;
    dta_seg_ = root_;
    dta_off_ = psp::kTail;
    set_in_dos(0);
    set_error_mode(0);
}

uint16_t Dos::alloc_client_block(uint16_t paras) {
    uint16_t largest;
    uint16_t seg = arena_.alloc(paras, root_, &largest);
    if (seg)
        arena_.set_name(seg, "CLIENT");
    return seg;
}

}  // namespace emu
