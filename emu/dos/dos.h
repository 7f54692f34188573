// The DOS kernel subset: processes, memory, files on the host's drives, the console.
//
// The kernel sees the machine only through what its constructor takes: the
// memory, the display and keyboard BIOS, the drives, the clock and the ROM
// layout. The machine calls its services from the ROM traps (int 20h, 21h,
// 29h, the int 23h/24h returns) and the process control below.
//
// int 21h goes through one table (dos_int21.cpp): a row per function with
// its handler and flags. A handler returns true when the call is complete,
// false when it needs a key that is not there yet. Then DOS waits as it does
// on a PC: the call stays open (InDOS stays up), DOS issues the idle
// interrupt 28h, looks again, and when there is still no key asks the
// keyboard's key-wait hook; a keyboard interrupt (Ctrl-Break, PrtSc) that
// comes meanwhile is taken inside the call, and the wait goes on.
//
// InDOS counts the calls in progress (those that switch stacks); it drops
// by one while DOS calls int 24h, and the critical-error flag, the byte
// before it, is 1 then. int 21h AH=34h gives their address.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emu/machine/cpu.h"
#include "emu/dos/dos_errors.h"
#include "emu/dos/dos_memory.h"
#include "emu/dos/hostdrive.h"

namespace emu {

class Clock;
class Keyboard;
class Video;
struct RomLayout;
struct ProgramImage;

// DOS's own data: the swappable data area with the flags resident programs
// look at before they call DOS from an interrupt.
namespace dosdata {
constexpr uint16_t kSeg = 0x0070;
constexpr uint16_t kErrorMode = 0x0010;  // critical-error flag: 1 while int 24h runs
constexpr uint16_t kInDos = 0x0011;      // DOS calls in progress
}  // namespace dosdata

// The program segment prefix, as DOS builds it in front of every program.
namespace psp {
constexpr uint16_t kInt20 = 0x00;      // int 20h
constexpr uint16_t kTopSeg = 0x02;     // first segment beyond the program's memory
constexpr uint16_t kFarCall = 0x05;    // CP/M-style far call into DOS
constexpr uint16_t kTerminate = 0x0A;  // int 22h, 23h, 24h vectors at the start (3 far pointers)
constexpr uint16_t kParent = 0x16;     // parent's PSP segment
constexpr uint16_t kJft = 0x18;        // the built-in job file table (20 bytes)
constexpr uint16_t kEnvSeg = 0x2C;     // environment segment
constexpr uint16_t kSavedSp = 0x2E;    // caller's SS:SP at its last DOS call
constexpr uint16_t kSavedSs = 0x30;
constexpr uint16_t kJftSize = 0x32;  // handles in the job file table
constexpr uint16_t kJftPtr = 0x34;   // far pointer to the job file table
constexpr uint16_t kPrevPsp = 0x38;
constexpr uint16_t kVersion = 0x40;  // DOS version a SETVER entry would give
constexpr uint16_t kCall21 = 0x50;   // int 21h ; retf
constexpr uint16_t kFcb1 = 0x5C;
constexpr uint16_t kFcb2 = 0x6C;
constexpr uint16_t kTail = 0x80;  // command tail: length, text, CR; the default DTA
constexpr uint16_t kSize = 0x100;
}  // namespace psp

// Faults a test can inject into the file services.
struct Faults {
    int64_t disk_space = -1;     // bytes that writes to files may still add; -1 = unlimited
    bool refuse_delete = false;  // 41h fails with error 5
    bool refuse_rename = false;  // 56h fails with error 5
    // Files that 41h will not erase and 56h will not rename (error 5), as
    // in a directory where a program may add files but not remove the
    // ones already there: DOS paths, any case ("C:\LOCKED\DATA.TXT").
    std::vector<std::string> undeletable;
    int max_open_files = -1;  // further opens fail with error 4; -1 = only the JFT limit
    // The next `critical_writes` writes to handle `critical_handle` (-1: any)
    // raise a critical error with code `critical_code` through int 24h.
    int critical_writes = 0;
    int critical_handle = -1;
    uint8_t critical_code = 0x02;  // drive not ready
    // The printer (PRN, LPT1) is switched off: every write to it raises
    // critical error 02h, device not ready, until this is cleared.
    bool printer_not_ready = false;
};

// One entry of the system file table (what a handle refers to).
struct OpenFile {
    enum Kind { Free, Con, Prn, Nul, File } kind = Free;
    int refs = 0;
    int fd = -1;
    std::string host_path;
    uint32_t pos = 0;
    uint8_t mode = 0;   // access: 0 read, 1 write, 2 read/write
    uint8_t drive = 0;  // a file's drive number (0 = A:)
    bool written = false;
};

// A DOS call in progress, kept while DOS itself calls int 23h or int 24h.
struct PendingCall {
    Regs regs;
    uint16_t frame_sp = 0;
};

// "NAME.EXT" with wildcards as the 11 characters of an FCB, as find
// first/next compares names: upper case, blanks after each part, a '*'
// filling the rest of its part with '?'; "." and ".." as they are.
std::string fcb_name(const std::string& name);

class Dos {
public:
    Dos(Memory& mem, Video& video, Keyboard& keyboard, Drives& drives, const Clock& clock, const RomLayout& rom);
    ~Dos();

    // Builds the arena and the root process (the host's command interpreter).
    void boot();

    // Services (r are the caller's registers at the INT; `frame` is the IRET
    // frame at SS:SP). Return false to stop and retry later (key wait).
    bool int21(Regs& r);
    bool int20(Regs& r);
    void ctrl_c_default(Regs& r);
    void crit_default(Regs& r);
    void crit_done(Regs& r);
    bool ctrl_c_done(Regs& r);
    // After the int 28h of a console wait: the open call looks for its key.
    bool console_wait(Regs& r);
    uint8_t in_dos() const { return mem_.rb(linear(dosdata::kSeg, dosdata::kInDos)); }
    uint8_t error_mode() const { return mem_.rb(linear(dosdata::kSeg, dosdata::kErrorMode)); }
    void divide_error(Regs& r);
    void note_break() { break_flag_ = true; }
    // Takes a Ctrl-Break noted and not yet acted on (the command
    // interpreter's own key reads act on it themselves).
    bool take_break() { return std::exchange(break_flag_, false); }
    bool fast_console(Regs& r);
    // Something the kernel cannot go on with (the command interpreter asked
    // to end): the machine stops with this as its error. Empty: nothing.
    std::string take_failure() { return std::move(failure_); }
    // Bytes written to the console device since the last clear.
    std::string& console_out() { return console_out_; }

    // Process control used by the host.
    int start_program(const std::string& host_file, const std::string& dos_name, const std::string& args, Regs* start,
                      std::string* error);
    uint16_t current_psp() const { return current_; }
    uint16_t root_psp() const { return root_; }
    uint16_t exit_word() const { return exit_word_; }
    Arena& arena() { return arena_; }
    const Arena& arena() const { return arena_; }
    std::vector<McbInfo> mcb_chain() const { return arena_.chain(); }
    bool mcb_chain_ok() const { return arena_.consistent(); }
    Faults& faults() { return faults_; }
    void redirect_stdout(const std::string& dos_path);
    void stdout_to_console();
    uint16_t alloc_client_block(uint16_t paras);
    // Ends every process down to the root after the machine faulted, as a
    // command interpreter's abort would: memory and handles released.
    void abort_to_root();

private:
    // One row of the int 21h table.
    using Handler = bool (Dos::*)(Regs& r);
    struct Function {
        Handler run;
        uint8_t flags;
    };
    enum : uint8_t {
        kNoStackSwitch = 1,  // served on the caller's stack: no saved SS:SP, no Ctrl-C check
        kChecksCtrlC = 2,    // character I/O: checks Ctrl-C at entry whatever BREAK says
        kNoCtrlC = 4,        // never checks Ctrl-C, not even with BREAK ON
        kMayWaitForKey = 8,  // may return false: needs a key that is not there yet
    };
    struct FunctionRow {
        uint8_t ah;
        Function f;
    };
    static const FunctionRow kFunctions[];
    static const Function& function(uint8_t ah);
    bool checks_ctrl_c(const Function& f) const;
    void set_in_dos(uint8_t v) { mem_.wb(linear(dosdata::kSeg, dosdata::kInDos), v); }
    void set_error_mode(uint8_t v) { mem_.wb(linear(dosdata::kSeg, dosdata::kErrorMode), v); }
    bool idle(Regs& r);
    bool fn_unsupported(Regs& r);

    // dos_int21.cpp: system, vectors, memory, process functions
    bool fn_terminate(Regs& r);
    bool fn_disk_reset(Regs& r);
    bool fn_select_disk(Regs& r);
    bool fn_current_disk(Regs& r);
    bool fn_set_dta(Regs& r);
    bool fn_set_vector(Regs& r);
    bool fn_get_date(Regs& r);
    bool fn_get_time(Regs& r);
    bool fn_get_dta(Regs& r);
    bool fn_version(Regs& r);
    bool fn_keep(Regs& r);
    bool fn_break_state(Regs& r);
    bool fn_get_vector(Regs& r);
    bool fn_alloc(Regs& r);
    bool fn_free(Regs& r);
    bool fn_resize(Regs& r);
    bool fn_exit(Regs& r);
    bool fn_exit_code(Regs& r);
    bool fn_set_psp(Regs& r);
    bool fn_get_psp(Regs& r);
    bool fn_in_dos_address(Regs& r);
    bool fn_server_call(Regs& r);
    bool fn_verify_state(Regs& r);
    bool fn_alloc_strategy(Regs& r);
    bool fn_extended_error(Regs& r);
    bool fn_fcb(Regs& r);
    // dos_console.cpp: character functions
    bool fn_char_input(Regs& r);   // 01h, 07h, 08h
    bool fn_char_output(Regs& r);  // 02h
    bool fn_direct_console(Regs& r);
    bool fn_print_string(Regs& r);
    bool fn_buffered_input(Regs& r);
    bool fn_input_status(Regs& r);
    bool fn_flush_and_call(Regs& r);
    // dos_files.cpp: handles, files, directories
    bool fn_make_remove_dir(Regs& r);
    bool fn_chdir(Regs& r);
    bool fn_create(Regs& r);  // 3Ch, 5Bh
    bool fn_open(Regs& r);
    bool fn_close(Regs& r);
    bool fn_read(Regs& r);
    bool fn_write(Regs& r);
    bool fn_delete(Regs& r);
    bool fn_seek(Regs& r);
    bool fn_attributes(Regs& r);
    bool fn_ioctl(Regs& r);
    bool input_ready(const OpenFile& f) const;
    bool fn_dup(Regs& r);  // 45h, 46h
    bool fn_getcwd(Regs& r);
    bool fn_find(Regs& r);
    bool fn_disk_free(Regs& r);
    bool fn_rename(Regs& r);
    bool fn_file_time(Regs& r);
    bool fn_handle_count(Regs& r);
    bool fn_commit(Regs& r);

    // dos_process.cpp
    void build_psp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t env, const std::string& tail);
    void terminate(Regs& r, uint8_t code, uint8_t type, uint16_t keep_paras);
    uint16_t make_environment(const std::string& program_path, uint16_t owner);
    void inherit_root_handles(uint16_t psp);
    void return_to_host_at_exit();
    Regs load_program(const ProgramImage& img, uint16_t psp, uint16_t paras);
    // dos_files.cpp
    int open_host(const std::string& dos_path, uint8_t access, bool create, uint16_t* handle);
    int open_drive_file(const std::string& dos_path, bool create, OpenFile* f);
    int open_files() const;
    int add_open_file(OpenFile f, uint16_t* handle);
    bool raise_write_fault(Regs& r, const OpenFile& f);
    bool write_file(Regs& r, OpenFile& f, const std::vector<uint8_t>& buf);
    size_t room_on_disk(uint64_t end, uint32_t pos, size_t n) const;
    int free_handle() const;
    int free_sft_entry() const;
    int new_handle(int sft_index, uint16_t* handle);
    OpenFile* handle_file(uint16_t handle, int* sft_index = nullptr);
    void close_handle(uint16_t psp, uint16_t handle);
    bool console_read(Regs& r, uint32_t dst, uint16_t n);
    bool undeletable(const std::string& host) const;
    // The longest path argument DOS takes, without its NUL.
    static constexpr size_t kMaxPathArg = 127;
    int path_at(uint16_t seg, uint16_t off, std::string* path) const;
    int path_at_dx(const Regs& r, std::string* path) const;
    int host_at_dx(const Regs& r, std::string* host, bool is_dir = false) const;
    // Find first/next: what a search looks for and where it stands.
    struct Search {
        std::string pattern;  // the name as 11 FCB characters, '?' for any
        std::string dir;      // the host directory
        uint16_t entry = 0;   // the next entry to look at
        uint8_t attrs = 0;    // the search attributes
    };
    int begin_search(const Regs& r, uint32_t dta, Search* s);
    int resume_search(uint32_t dta, Search* s) const;
    uint16_t search_dir_number(const std::string& dir);
    std::vector<HostDrive::Entry> directory_entries(int drive, const std::string& dir) const;
    bool found(uint32_t dta, const Search& s, const HostDrive::Entry& e);
    // dos_console.cpp
    uint8_t read_key();
    // Standard input when handle 0 is not the console: the next byte of
    // its file (NUL: none), taken or only looked at; -1 at its end.
    bool stdin_redirected();
    int stdin_byte(bool take);
    bool file_char_input(Regs& r);
    int line_char(Regs& r, uint8_t* c);
    bool line_edit(uint32_t buf, uint8_t max, uint8_t c);
    void console_write(const uint8_t* p, size_t n);
    void stdout_write(const uint8_t* p, size_t n);
    bool check_break(Regs& r);
    void raise_ctrl_c(Regs& r);
    void raise_critical(Regs& r, uint8_t code, bool device, bool write);

    // The call's result: AX and the carry flag in the caller's frame.
    // Returns true (the call is complete), so a handler can end with it.
    bool set_result(Regs& r, bool error, uint16_t ax);
    void set_frame_flag(Regs& r, uint32_t flag, bool on);
    uint32_t frame(const Regs& r) const { return linear(r.ss, r.sp()); }

    Memory& mem_;
    Video& video_;
    Keyboard& kb_;
    const Clock& clock_;
    const RomLayout& rom_;
    Drives& drives_;
    Arena arena_;
    Faults faults_;
    std::vector<OpenFile> sft_;
    uint16_t root_ = 0;
    uint16_t current_ = 0;
    uint16_t exit_word_ = 0;
    uint16_t dta_seg_ = 0, dta_off_ = 0x80;
    bool break_flag_ = false;
    bool break_checking_ = false;  // DOS BREAK ON: check on every call
    PendingCall pending_;
    uint8_t pending_scan_ = 0;  // second byte of an extended key read through DOS
    std::string line_;          // line being typed for buffered input
    std::string con_input_;     // typed line not yet read through a handle
    std::string console_out_;
    std::string failure_;
    std::vector<std::string> search_dirs_;  // directories of find first/next, by number
};

}  // namespace emu
