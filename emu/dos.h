// The DOS kernel subset: processes, memory, files on the host's drives, the console.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu.h"
#include "dos_memory.h"
#include "hostdrive.h"

namespace emu {

class Machine;

// Faults a test can inject into the file services.
struct Faults {
    int64_t disk_space = -1;         // bytes that writes to files may still add; -1 = unlimited
    bool refuse_delete = false;      // 41h fails with error 5
    bool refuse_rename = false;      // 56h fails with error 5
    // Files that 41h will not erase and 56h will not rename (error 5), as
    // in a directory where a program may add files but not remove the
    // ones already there: DOS paths, any case ("C:\LOCKED\DATA.TXT").
    std::vector<std::string> undeletable;
    int max_open_files = -1;         // further opens fail with error 4; -1 = only the JFT limit
    // The next `critical_writes` writes to handle `critical_handle` (-1: any)
    // raise a critical error with code `critical_code` through int 24h.
    int critical_writes = 0;
    int critical_handle = -1;
    uint8_t critical_code = 0x02;    // drive not ready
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
    uint8_t mode = 0;  // access: 0 read, 1 write, 2 read/write
    uint8_t drive = 0; // a file's drive number (0 = A:)
    bool written = false;
};

// A DOS call in progress, kept while DOS itself calls int 23h or int 24h.
struct PendingCall {
    Regs regs;
    uint16_t frame_sp = 0;
};

class Dos {
public:
    Dos(Machine& m, Drives& drives);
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
    void divide_error(Regs& r);
    void note_break() { break_flag_ = true; }
    bool fast_console(Regs& r);

    // Process control used by the host.
    int start_program(const std::string& host_file, const std::string& dos_name, const std::string& args,
                      Regs* start, std::string* error);
    uint16_t current_psp() const { return current_; }
    uint16_t root_psp() const { return root_; }
    uint16_t exit_word() const { return exit_word_; }
    Arena& arena() { return arena_; }
    const Arena& arena() const { return arena_; }
    Faults& faults() { return faults_; }
    void redirect_stdout(const std::string& dos_path);
    void stdout_to_console();
    uint16_t alloc_client_block(uint16_t paras);
    // Ends every process down to the root after the machine faulted, as a
    // command interpreter's abort would: memory and handles released.
    void abort_to_root();

private:
    friend class DosFiles;
    // dos_process.cpp
    void build_psp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t env, const std::string& tail);
    void terminate(Regs& r, uint8_t code, uint8_t type, uint16_t keep_paras);
    uint16_t make_environment(const std::string& program_path, uint16_t owner);
    // dos_files.cpp
    bool file_call(Regs& r);
    void file_function(Regs& r);
    int open_host(const std::string& dos_path, uint8_t access, bool create, uint16_t* handle);
    int new_handle(int sft_index, uint16_t* handle);
    OpenFile* handle_file(uint16_t handle, int* sft_index = nullptr);
    void close_handle(uint16_t psp, uint16_t handle);
    bool read_handle(Regs& r);
    bool console_read(Regs& r, uint32_t dst, uint16_t n);
    void write_handle(Regs& r);
    void ioctl(Regs& r);
    bool undeletable(const std::string& host) const;
    // dos_console.cpp
    bool console_call(Regs& r);
    void console_write(const uint8_t* p, size_t n);
    bool check_break(Regs& r);
    bool line_input(Regs& r, uint32_t buf);
    void raise_ctrl_c(Regs& r);
    void raise_critical(Regs& r, uint8_t code, bool device, bool write);

    void set_result(Regs& r, bool error, uint16_t ax);
    void set_frame_flag(Regs& r, uint32_t flag, bool on);
    uint32_t frame(const Regs& r) const { return linear(r.ss, r.sp()); }

    Machine& m_;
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
    bool in_critical_ = false;
    uint8_t pending_scan_ = 0;  // second byte of an extended key read through DOS
    std::string line_;          // line being typed for buffered input
    std::string con_input_;     // typed line not yet read through a handle
};

}  // namespace emu
