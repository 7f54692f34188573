// The PC in the terminal: runs programs in slices so that the screen
// follows a busy program and keys reach it; a session's host.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dosrun/dos_shell.h"
#include "dosrun/dosrun.h"
#include "dosrun/options.h"
#include "dosrun/session.h"
#include "dosrun/terminal.h"
#include "dosrun/transcript.h"
#include "emu/devices/host_serial.h"
#include "emu/machine/machine.h"

namespace dosrun {

class TerminalPc : public SessionHost {
public:
    TerminalPc(Machine& m, Terminal& t, const Options& o);

    // A tone on the PC's speaker rings the terminal's bell, a few times a
    // second at most, and is named on stderr.
    void sound(const Tone& t);
    void finish_sound();

    // A program waited for a key showing a full screen (shows_full_screen).
    bool program_showed_full_screen() const { return program_showed_full_screen_; }
    // Why the session ended early, and the exit code for it (0: it did not).
    int stop_code() const { return stop_code_; }
    const std::string& stop_message() const { return stop_message_; }
    // Messages kept while the terminal shows the PC, printed after it.
    void note(const std::string& text);
    void flush_notes();
    void render() { term_.render(view()); }
    // A host serial port on COM1: its pending line changes go out between
    // slices and before every wait for input.
    void set_serial(HostSerial* port) { serial_ = port; }
    // The log of the screen (stdout not a terminal): told of each wait of a
    // program for a key, so that a full-screen program's screens are in it.
    void set_transcript(Transcript* t) { transcript_ = t; }

    // --- SessionHost ---
    void print(const std::string& text) override;
    std::string prompt() override;
    std::string find(const std::string& name) override;
    bool read_batch(const std::string& path, uint32_t offset, size_t count, std::string* bytes) override;
    Run run(const std::string& path, const std::string& tail) override;
    bool read_key(Key* key) override;
    void report(const std::string& batch, int line, const std::string& what) override;
    // The command interpreter's own work goes through the PC's DOS.
    int find_files(const std::string& pattern, uint8_t attrs, std::vector<DirEntry>* out) override {
        return shell_->find_files(pattern, attrs, out);
    }
    int path_op(PathOp op, const std::string& path, const std::string& to) override {
        return shell_->path_op(op, path, to);
    }
    int open_file(const std::string& path, uint8_t mode, uint16_t* handle) override {
        return shell_->open_file(path, mode, handle);
    }
    int create_file(const std::string& path, bool only_new, uint16_t* handle) override {
        return shell_->create_file(path, only_new, handle);
    }
    int read_handle(uint16_t handle, size_t count, std::string* bytes) override {
        return shell_->read_handle(handle, count, bytes);
    }
    int write_handle(uint16_t handle, const std::string& bytes) override { return shell_->write_handle(handle, bytes); }
    int seek_end(uint16_t handle) override { return shell_->seek_end(handle); }
    void close_handle(uint16_t handle) override { shell_->close_handle(handle); }
    int file_time(uint16_t handle, bool set, uint16_t* date, uint16_t* time) override {
        return shell_->file_time(handle, set, date, time);
    }
    int attributes(const std::string& path, uint8_t* attr) override { return shell_->attributes(path, attr); }
    int redirect_handle(uint16_t standard, uint16_t file) override { return shell_->redirect_handle(standard, file); }
    void restore_handle(uint16_t standard) override { shell_->restore_handle(standard); }
    int alloc_memory(uint16_t paragraphs, uint16_t* segment) override {
        return shell_->alloc_memory(paragraphs, segment);
    }
    void free_memory(uint16_t segment) override { shell_->free_memory(segment); }
    int current_drive() override { return shell_->current_drive(); }
    bool select_drive(int drive) override { return shell_->select_drive(drive); }
    bool current_dir(int drive, std::string* dir) override { return shell_->current_dir(drive, dir); }
    uint64_t free_bytes(int drive) override { return shell_->free_bytes(drive); }
    bool set_environment(const std::vector<std::string>& vars) override { return shell_->set_environment(vars); }
    std::vector<std::string> environment() override { return shell_->environment(); }
    void clear_screen() override { shell_->clear_screen(); }
    // The command's own time as COMMAND.COM's code takes it, then the
    // screen, the keys (Ctrl-] among them) and the pace as between slices.
    bool command_done() override;
    bool take_break() override { return shell_->take_break(); }

    // A session (a batch file, the prompt): the command interpreter takes
    // its memory in the PC before any program runs, as COMMAND.COM does.
    void start_shell() { shell_.reset(new DosShell(m_)); }

private:
    ScreenView view();
    void stop(int code, const std::string& why);
    // A host path as it is; a DOS path on its drive (C: unless it names one).
    std::string host_file(const std::string& path) const;

    // Running a program: why it cannot run ("" when it can), its command
    // tail as DOS passes it, the run in slices, and what the run's end
    // means for the session.
    std::string why_not_runnable(const std::string& path);
    std::string command_tail(const std::string& path, const std::string& tail);
    RunResult run_in_slices(const std::string& path, const std::string& tail);
    bool slice_ended(const RunResult& r);
    void between_slices();
    Run outcome(const std::string& path, const RunResult& r, bool started);

    // The next slice of a run: 2M instructions at most, and in real time
    // 25 ms at most, so that the screen and the keys follow the program
    // smoothly, a sleeping one (HLT) too, or up to the next timer tick if
    // that is later, so that a program waiting for a key sees it; never
    // beyond --max-seconds, which the machine's clock then stops at to the
    // instruction.
    Limits slice();

    // What COMMAND.COM's code takes for one command of a batch file: it
    // reads the line anew from the file through DOS (open, seek, a read
    // call per byte, close), parses it and looks its word up among the
    // built-in commands. About 20,000 instructions: 7.5 ms on the at8
    // profile's CPU, 0.6 ms on the 486DX2, 80 us on the Pentium 200.
    static constexpr uint16_t kCommandInstructions = 20000;
    // Spends them in the PC, as a loop at the start of the host's client
    // block, interrupts enabled (the timer ticks, resident hooks run), and
    // never beyond --max-seconds.
    void spend_command_time();

    // --max-seconds: no further instruction fits before the limit.
    bool time_up() const { return deadline_ && m_.now() + m_.profile().instr_ps > deadline_; }
    void stop_time_up();
    // The escape key, a signal, or the time limit.
    bool must_stop();

    // Takes the terminal's keys into the PC, waiting for one at most
    // wait_ns nanoseconds (< 0: until one comes). True when the PC got a key.
    bool take_keys(bool block) { return take_keys_for(block ? -1 : 0); }
    bool take_keys_for(int64_t wait_ns);

    // --speed real: a program that runs ahead of the wall clock waits
    // (taking keys meanwhile) until the wall clock has caught up. A program
    // that falls behind, on a host slower than the profile or after a wait
    // in which virtual time stood still, goes on from there without
    // hurrying to catch up.
    void start_pace();
    void pace();

    // The program waits for a key. The timer goes on meanwhile, virtual
    // time keeping pace with the wall clock: when no key comes before the
    // next tick is due, time moves to it and the program sees the tick.
    bool wait_for_program_key();
    // What a wait for a key tells first: whether a program shows full
    // screens, the log's screen at the wait, the serial port's lines.
    void note_key_wait();
    bool tick_in_next_slice(Picos tick_in);

    Machine& m_;
    Terminal& term_;
    const Options& opts_;
    Picos deadline_ = 0;
    bool paced_ = false;
    Picos slice_end_ = Clock::kNever;  // the virtual time a program's slice may reach; kNever between runs
    bool key_wait_goes_on_ = false;    // the key-wait hook ended the slice to wait on in the next
    std::chrono::steady_clock::time_point pace_wall_;  // this wall-clock moment ...
    Picos pace_virtual_ = 0;                           // ... is this virtual time
    bool input_done_ = false;
    int stop_code_ = 0;
    std::string stop_message_;
    std::vector<std::string> notes_;
    std::unique_ptr<DosShell> shell_;
    static constexpr int kToneNotes = 20;
    int tones_ = 0;
    std::chrono::steady_clock::time_point last_bell_;
    bool in_program_ = false;
    bool program_showed_full_screen_ = false;
    HostSerial* serial_ = nullptr;
    Transcript* transcript_ = nullptr;
};

// The final DOS screen as text on stdout, its blank lines at the end left out.
void print_final_screen(Machine& m);

}  // namespace dosrun
