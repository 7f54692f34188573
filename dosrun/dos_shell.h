// The command interpreter's calls into the PC's DOS: what COMMAND.COM asks
// of DOS for DIR, TYPE, COPY, DEL, REN, MD, RD, CD, SET, its key reads, the
// handles it redirects (45h/46h on the root process's handles, which every
// program it starts inherits) and its CALL levels' memory, made as int 21h
// calls from a memory block of the interpreter's own (as COMMAND.COM's
// resident part is), so resident programs that hook DOS see them, DOS idles
// (int 28h) while a key is awaited, and no path leaves the drives'
// directories. A Ctrl-Break at a key wait is one key (its 0000h entry is
// not the start of an extended key).
//
//   DosShell dos(machine);          // takes its memory block at once
//   std::vector<DirEntry> list;
//   dos.find_files("*.*", 0x10, &list);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dosrun/session.h"

namespace emu {

class Machine;
struct Regs;

class DosShell {
public:
    explicit DosShell(Machine& m);

    // Each returns 0 or a DOS error code (those of session.h's SessionHost).
    int find_files(const std::string& pattern, uint8_t attrs, std::vector<DirEntry>* out);
    int path_op(SessionHost::PathOp op, const std::string& path, const std::string& to);
    int open_file(const std::string& path, uint8_t mode, uint16_t* handle);
    int create_file(const std::string& path, bool only_new, uint16_t* handle);
    // At most kBufSize bytes a call.
    int read_handle(uint16_t handle, size_t count, std::string* bytes);
    int write_handle(uint16_t handle, const std::string& bytes);
    int seek_end(uint16_t handle);
    void close_handle(uint16_t handle);
    int file_time(uint16_t handle, bool set, uint16_t* date, uint16_t* time);
    int attributes(const std::string& path, uint8_t* attr);
    int redirect_handle(uint16_t standard, uint16_t file);
    void restore_handle(uint16_t standard);
    int alloc_memory(uint16_t paragraphs, uint16_t* segment);
    void free_memory(uint16_t segment);
    int current_drive();
    bool select_drive(int drive);
    bool current_dir(int drive, std::string* dir);
    uint64_t free_bytes(int drive);
    std::vector<std::string> environment();
    bool set_environment(const std::vector<std::string>& vars);
    // A key through DOS (int 21h 07h): false when the PC must stop.
    bool read_key(SessionHost::Key* key);
    // A Ctrl-C (its 03h key) or Ctrl-Break (the break DOS noted and its
    // 0000h key) waiting while no DOS call looked, taken: true when there
    // was one. Other keys stay for the next read.
    bool take_break();
    void clear_screen();

private:
    // int 21h with DS = ES = the block; false when the call did not return
    // (the PC stopped).
    bool dos(Regs& r);
    // int 21h as dos(), 0 or the DOS error it returned.
    int call(Regs r, Regs* out = nullptr);
    void put_path(uint16_t at, const std::string& path);

    Machine& m_;
    uint16_t seg_;
    uint16_t saved_[2] = {0xFFFF, 0xFFFF};  // handles 0 and 1 while redirected
};

}  // namespace emu
