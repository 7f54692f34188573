// The PC in the terminal: runs programs in slices so that the screen
// follows a busy program and keys reach it; a session's host.
#pragma once
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dosrun/dos_shell.h"
#include "dosrun/dosrun.h"
#include "dosrun/options.h"
#include "dosrun/programs.h"
#include "dosrun/session.h"
#include "dosrun/terminal.h"
#include "emu/devices/host_serial.h"
#include "emu/dos/loader.h"
#include "emu/machine/machine.h"

namespace dosrun {

class TerminalPc : public SessionHost {
public:
    TerminalPc(Machine& m, Terminal& t, const Options& o) : m_(m), term_(t), opts_(o) {
        deadline_ = o.max_seconds > 0 ? Picos(std::llround(o.max_seconds * double(kPicosPerSecond))) : 0;
        paced_ = o.speed == Options::Speed::Real || (o.speed == Options::Speed::Auto && t.output_is_tty()) || o.serial;
        m_.on_key_wait([this](Machine&) { return wait_for_program_key(); });
        m_.speaker().on_tone([this](const Tone& t) { sound(t); });
    }

    // A tone on the PC's speaker rings the terminal's bell, a few times a
    // second at most, and is named on stderr.
    void sound(const Tone& t) {
        auto now = std::chrono::steady_clock::now();
        if (tones_ == 0 || now - last_bell_ >= std::chrono::milliseconds(250)) {
            term_.bell();
            last_bell_ = now;
        }
        if (++tones_ > kToneNotes)
            return;
        char text[96];
        std::snprintf(text, sizeof text, "speaker %.0f Hz for %.2f s at %.3f s%s", t.hz,
                      double(t.length) / kPicosPerSecond, double(t.start) / kPicosPerSecond, t.bell ? " (BEL)" : "");
        note(text);
    }
    void finish_sound() {
        m_.speaker().finish(m_.now());
        if (tones_ > kToneNotes)
            note(std::to_string(tones_ - kToneNotes) + " more speaker tones");
    }

    // A program waited for a key (the command interpreter's own waits aside).
    bool program_took_keys() const { return program_took_keys_; }
    // Why the session ended early, and the exit code for it (0: it did not).
    int stop_code() const { return stop_code_; }
    const std::string& stop_message() const { return stop_message_; }
    // Messages kept while the terminal shows the PC, printed after it.
    void note(const std::string& text) {
        if (term_.output_is_tty())
            notes_.push_back(text);
        else
            std::fprintf(stderr, "dosrun: %s\n", text.c_str());
    }
    void flush_notes() {
        for (auto& n : notes_)
            std::fprintf(stderr, "dosrun: %s\n", n.c_str());
        notes_.clear();
    }
    void render() { term_.render(view()); }
    // A host serial port on COM1: its pending line changes go out between
    // slices and before every wait for input.
    void set_serial(HostSerial* port) { serial_ = port; }

    // --- SessionHost ---
    void print(const std::string& text) override {
        for (char c : text)
            m_.video().teletype(uint8_t(c));
    }
    std::string prompt() override {
        int d = m_.drives().current();
        const HostDrive* drive = m_.drives().drive(d);
        return std::string(1, char('A' + d)) + ":\\" + (drive ? drive->cwd() : "") + ">";
    }
    std::string find(const std::string& name) override {
        Program p;
        return find_on_drives(m_, name, &p) == Lookup::Found ? p.run_as : "";
    }
    bool read_batch(const std::string& path, std::string* text) override {
        std::vector<uint8_t> bytes;
        std::string host = path.find('/') != std::string::npos ? path : m_.drives().host_path(path);
        if (!read_host_file(host, &bytes))
            return false;
        text->assign(bytes.begin(), bytes.end());
        return true;
    }
    Run run(const std::string& path, const std::string& tail) override {
        Run res;
        std::string host = path.find('/') != std::string::npos ? path : m_.drives().host_path(path);
        std::vector<uint8_t> bytes;
        if (!read_host_file(host, &bytes)) {
            res.kind = Run::CannotRun;
            res.why = "cannot read " + host;
            return res;
        }
        size_t s = path.find_last_of("\\/:");
        std::string why = check_program(s == std::string::npos ? path : path.substr(s + 1), bytes);
        if (!why.empty()) {
            res.kind = Run::CannotRun;
            res.why = "not a DOS program (" + why + ")";
            return res;
        }
        std::string t = tail.empty() || tail[0] == ' ' || tail[0] == '\t' ? tail : " " + tail;
        if (t.size() > kMaxTail)
            note("the command tail of " + path + " has " + std::to_string(t.size()) +
                 " characters; DOS passes the first " + std::to_string(kMaxTail));
        uint64_t before = m_.instructions();
        start_pace();
        in_program_ = true;
        RunResult r = m_.run(path, t, slice());
        // A slice ends by its budget, or in a key wait whose next tick lies
        // in the next slice.
        auto slice_ended = [&] {
            bool ended = r.reason == StopReason::Budget || (r.reason == StopReason::KeyWait && key_wait_goes_on_);
            key_wait_goes_on_ = false;
            return ended;
        };
        while (slice_ended() && !must_stop()) {
            render();
            take_keys(false);
            if (serial_) {
                serial_->poll(m_.now());
                if (!serial_->failure().empty())
                    stop(kExitCannotRun, serial_->failure());
            }
            pace();
            if (must_stop())
                break;
            r = m_.resume(slice());
        }
        render();
        in_program_ = false;
        if (r.reason == StopReason::Exited) {
            res.exit_code = r.exit_code;
            res.broken = r.exit_type == 1;
            res.resident = r.exit_type == 3;
            return res;
        }
        res.kind = Run::Stop;
        if (must_stop())
            return res;
        if (r.reason == StopReason::KeyWait) {
            stop(kExitInputEnded, "input ended while the program waits for a key");
        } else if (r.reason == StopReason::Error && m_.instructions() == before) {
            res.kind = Run::CannotRun;  // it never started
            res.why = r.error;
        } else {
            stop(kExitCannotRun, path + ": " + to_string(r.reason) + (r.error.empty() ? "" : ": ") + r.error);
        }
        return res;
    }
    bool read_key(Key* key) override {
        if (serial_)
            serial_->flush();
        if (must_stop())
            return false;
        if (shell_->read_key(key))
            return true;
        if (!must_stop())
            stop(kExitInputEnded, "input ended while the command interpreter waits for a key");
        return false;
    }
    void report(const std::string& batch, int line, const std::string& what) override {
        note(batch + (line ? " line " + std::to_string(line) : "") + ": " + what);
    }
    // The command interpreter's own work goes through the PC's DOS.
    int find_files(const std::string& pattern, uint8_t attrs, std::vector<DirEntry>* out) override {
        return shell_->find_files(pattern, attrs, out);
    }
    int path_op(PathOp op, const std::string& path, const std::string& to) override {
        return shell_->path_op(op, path, to);
    }
    int read_file(const std::string& path, std::string* bytes) override { return shell_->read_file(path, bytes); }
    int write_file(const std::string& path, const std::string& bytes) override {
        return shell_->write_file(path, bytes);
    }
    int current_drive() override { return shell_->current_drive(); }
    bool select_drive(int drive) override { return shell_->select_drive(drive); }
    bool current_dir(int drive, std::string* dir) override { return shell_->current_dir(drive, dir); }
    uint64_t free_bytes(int drive) override { return shell_->free_bytes(drive); }
    bool set_environment(const std::vector<std::string>& vars) override { return shell_->set_environment(vars); }
    std::vector<std::string> environment() override { return shell_->environment(); }
    void clear_screen() override { shell_->clear_screen(); }

    // A session (a batch file, the prompt): the command interpreter takes
    // its memory in the PC before any program runs, as COMMAND.COM does.
    void start_shell() { shell_.reset(new DosShell(m_)); }

private:
    ScreenView view() {
        ScreenView v;
        v.cells = m_.video().screen_raw();
        v.rows = m_.video().rows();
        v.cursor_row = m_.video().cursor_row();
        v.cursor_col = m_.video().cursor_col();
        v.cursor_shape = m_.video().cursor_shape();
        return v;
    }

    void stop(int code, const std::string& why) {
        if (stop_code_)
            return;
        stop_code_ = code;
        stop_message_ = why;
    }

    // The next slice of a run: 2M instructions at most, and in real time
    // 25 ms at most, so that the screen and the keys follow the program
    // smoothly, a sleeping one (HLT) too, or up to the next timer tick if
    // that is later, so that a program waiting for a key sees it; never
    // beyond --max-seconds, which the machine's clock then stops at to the
    // instruction.
    Limits slice() {
        Limits l;
        l.max_instructions = 2000000;
        if (paced_) {
            l.max_time = 25 * kPicosPerSecond / 1000;
            Picos tick = m_.interrupts().next_tick();
            if (tick != Clock::kNever && tick > m_.now())
                l.max_time = std::max(l.max_time, tick - m_.now());
        }
        if (deadline_ && deadline_ > m_.now()) {
            Picos left = deadline_ - m_.now();
            l.max_time = l.max_time ? std::min(l.max_time, left) : left;
        }
        slice_end_ = l.max_time ? m_.now() + l.max_time : Clock::kNever;
        return l;
    }

    // --max-seconds: no further instruction fits before the limit.
    bool time_up() const { return deadline_ && m_.now() + m_.profile().instr_ps > deadline_; }
    void stop_time_up() {
        stop(kExitTimeUp, "stopped after " + seconds_text(m_.now()) + " s of virtual time (--max-seconds)");
    }

    // The escape key, a signal, or the time limit.
    bool must_stop() {
        if (stop_code_)
            return true;
        if (int sig = Terminal::stop_signal())
            stop(128 + sig, std::string("ended by ") + strsignal(sig));
        else if (time_up())
            stop_time_up();
        return stop_code_ != 0;
    }

    // Takes the terminal's keys into the PC, waiting for one at most
    // wait_ns nanoseconds (< 0: until one comes). True when the PC got a key.
    bool take_keys(bool block) { return take_keys_for(block ? -1 : 0); }
    bool take_keys_for(int64_t wait_ns) {
        std::vector<TermKey> keys;
        if (!term_.read_keys_for(wait_ns, &keys))
            input_done_ = true;
        bool got = false;
        for (const TermKey& k : keys) {
            switch (k.kind) {
            case TermKey::Quit:
                stop(kExitQuit, std::string("ended with ") + kQuitKeyName);
                return got;
            case TermKey::CtrlC:
                if (opts_.ctrl_c_key)
                    m_.keyboard().press_ctrl_c();
                else
                    m_.keyboard().press_ctrl_break();
                break;
            case TermKey::PrintScreen:
                m_.keyboard().press_print_screen();
                break;
            case TermKey::Eof:
                input_done_ = true;
                break;
            case TermKey::Char:
                if (k.scan == 0 && k.ascii >= 0x20)
                    m_.keyboard().type(std::string(1, char(k.ascii)));
                else
                    m_.keyboard().push_key(k.ascii, k.scan);
                break;
            }
            got = true;
        }
        return got;
    }

    // --speed real: a program that runs ahead of the wall clock waits
    // (taking keys meanwhile) until the wall clock has caught up. A program
    // that falls behind, on a host slower than the profile or after a wait
    // in which virtual time stood still, goes on from there without
    // hurrying to catch up.
    void start_pace() {
        pace_wall_ = std::chrono::steady_clock::now();
        pace_virtual_ = m_.now();
    }
    void pace() {
        using std::chrono::steady_clock;
        if (!paced_)
            return;
        auto due = pace_wall_ + std::chrono::nanoseconds((m_.now() - pace_virtual_) / 1000);
        while (!must_stop()) {
            int64_t ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(due - steady_clock::now()).count();
            if (ahead <= 0)
                break;
            // Once the input has ended there are no keys to wait for: sleep,
            // a little at a time so that a signal still ends the session.
            if (input_done_)
                std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(ahead, 10000000)));
            else
                take_keys_for(ahead);
        }
        if (steady_clock::now() > due + std::chrono::milliseconds(50))
            start_pace();  // behind: from here on
    }

    // The program waits for a key. The timer goes on meanwhile, virtual
    // time keeping pace with the wall clock: when no key comes before the
    // next tick is due, time moves to it and the program sees the tick.
    bool wait_for_program_key() {
        using std::chrono::steady_clock;
        if (in_program_)
            program_took_keys_ = true;
        if (serial_)
            serial_->flush();
        Picos tick_in = m_.key_wait_tick_in();
        if (tick_in != Clock::kNever && m_.now() + tick_in > slice_end_ && !(deadline_ && slice_end_ == deadline_) &&
            !must_stop()) {
            key_wait_goes_on_ = true;  // the tick is in the next slice: end this one, the wait goes on there
            return false;
        }
        steady_clock::time_point tick_at;
        if (tick_in != Clock::kNever)
            tick_at = steady_clock::now() + std::chrono::nanoseconds(tick_in / 1000);
        for (;;) {
            render();
            if (must_stop() || input_done_)
                return false;
            if (tick_in == Clock::kNever) {
                if (take_keys(true))
                    return true;
                continue;
            }
            int64_t left = std::chrono::duration_cast<std::chrono::nanoseconds>(tick_at - steady_clock::now()).count();
            if (left > 0 && take_keys_for(left))
                return true;
            if (input_done_ || must_stop())
                return false;
            if (steady_clock::now() >= tick_at && m_.key_wait_tick())
                return true;
            if (steady_clock::now() >= tick_at && deadline_ && m_.now() + tick_in > deadline_) {
                stop_time_up();  // the tick lies beyond --max-seconds
                return false;
            }
            if (steady_clock::now() >= tick_at)
                tick_in = Clock::kNever;  // no tick can come: wait for a key
        }
    }

    Machine& m_;
    Terminal& term_;
    const Options& opts_;
    Picos deadline_ = 0;
    bool paced_ = false;
    Picos slice_end_ = Clock::kNever;                  // the virtual time the current slice may reach
    bool key_wait_goes_on_ = false;                    // the key-wait hook ended the slice to wait on in the next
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
    bool program_took_keys_ = false;
    HostSerial* serial_ = nullptr;
};

// The final DOS screen as text on stdout, its blank lines at the end left out.
void print_final_screen(Machine& m);

}  // namespace dosrun
