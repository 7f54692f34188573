#include "dosrun/terminal_pc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "dosrun/programs.h"
#include "emu/dos/loader.h"

namespace dosrun {

TerminalPc::TerminalPc(Machine& m, Terminal& t, const Options& o) : m_(m), term_(t), opts_(o) {
    deadline_ = o.max_seconds > 0 ? Picos(std::llround(o.max_seconds * double(kPicosPerSecond))) : 0;
    paced_ = o.speed == Options::Speed::Real || (o.speed == Options::Speed::Auto && t.output_is_tty()) || o.serial;
    m_.on_key_wait([this](Machine&) { return wait_for_program_key(); });
    m_.speaker().on_tone([this](const Tone& t) { sound(t); });
}

void TerminalPc::sound(const Tone& t) {
    auto now = std::chrono::steady_clock::now();
    if (tones_ == 0 || now - last_bell_ >= std::chrono::milliseconds(250)) {
        term_.bell();
        last_bell_ = now;
    }
    if (++tones_ > kToneNotes)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "speaker %.0f Hz for %.2f s at %.3f s%s", t.hz, double(t.length) / kPicosPerSecond,
                  double(t.start) / kPicosPerSecond, t.bell ? " (BEL)" : "");
    note(text);
}

void TerminalPc::finish_sound() {
    m_.speaker().finish(m_.now());
    if (tones_ > kToneNotes)
        note(std::to_string(tones_ - kToneNotes) + " more speaker tones");
}

void TerminalPc::note(const std::string& text) {
    if (term_.output_is_tty())
        notes_.push_back(text);
    else
        std::fprintf(stderr, "dosrun: %s\n", text.c_str());
}

void TerminalPc::flush_notes() {
    for (auto& n : notes_)
        std::fprintf(stderr, "dosrun: %s\n", n.c_str());
    notes_.clear();
}

// --- SessionHost ---

void TerminalPc::print(const std::string& text) {
    for (char c : text)
        m_.video().teletype(uint8_t(c));
}

std::string TerminalPc::prompt() {
    int d = m_.drives().current();
    const HostDrive* drive = m_.drives().drive(d);
    return std::string(1, char('A' + d)) + ":\\" + (drive ? drive->cwd() : "") + ">";
}

std::string TerminalPc::find(const std::string& name) {
    Program p;
    return find_on_drives(m_, name, &p) == Lookup::Found ? p.run_as : "";
}

bool TerminalPc::read_batch(const std::string& path, uint32_t offset, size_t count, std::string* bytes) {
    bytes->clear();
    FILE* f = std::fopen(host_file(path).c_str(), "rb");
    if (!f)
        return false;
    bytes->resize(count);
    bool ok = std::fseek(f, long(offset), SEEK_SET) == 0;
    size_t n = ok ? std::fread(&(*bytes)[0], 1, count, f) : 0;
    ok = ok && !std::ferror(f);
    std::fclose(f);
    bytes->resize(n);
    return ok;
}

SessionHost::Run TerminalPc::run(const std::string& path, const std::string& tail) {
    std::string why = why_not_runnable(path);
    if (!why.empty()) {
        Run res;
        res.kind = Run::CannotRun;
        res.why = why;
        return res;
    }
    std::string t = command_tail(path, tail);
    uint64_t before = m_.instructions();
    RunResult r = run_in_slices(path, t);
    return outcome(path, r, m_.instructions() != before);
}

bool TerminalPc::read_key(Key* key) {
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

bool TerminalPc::command_done() {
    if (must_stop())
        return false;
    spend_command_time();
    if (!must_stop())
        between_slices();
    return !must_stop();
}

void TerminalPc::spend_command_time() {
    static const std::vector<uint8_t> kLoop = {0xE2, 0xFE, 0xCB};  // loop $ ; retf
    uint16_t seg = m_.client().seg();
    m_.write(seg, 0, kLoop);
    Regs r;
    r.ecx = kCommandInstructions - 1;  // the loop's, and the return
    Limits l;
    if (deadline_)
        l.max_time = deadline_ - m_.now();  // > 0: the time is not up
    m_.client().far_call(seg, 0, {}, r, l);
}

void TerminalPc::report(const std::string& batch, int line, const std::string& what) {
    note(batch + (line ? " line " + std::to_string(line) : "") + ": " + what);
}

// --- Running a program ---

ScreenView TerminalPc::view() {
    ScreenView v;
    v.cells = m_.video().screen_raw();
    v.rows = m_.video().rows();
    v.cursor_row = m_.video().cursor_row();
    v.cursor_col = m_.video().cursor_col();
    v.cursor_shape = m_.video().cursor_shape();
    return v;
}

void TerminalPc::stop(int code, const std::string& why) {
    if (stop_code_)
        return;
    stop_code_ = code;
    stop_message_ = why;
}

std::string TerminalPc::host_file(const std::string& path) const {
    return path.find('/') != std::string::npos ? path : m_.drives().host_path(path);
}

std::string TerminalPc::why_not_runnable(const std::string& path) {
    std::string host = host_file(path);
    std::vector<uint8_t> bytes;
    if (!read_program_file(host, &bytes))
        return "cannot read " + host;
    size_t s = path.find_last_of("\\/:");
    std::string why = check_program(s == std::string::npos ? path : path.substr(s + 1), bytes);
    return why.empty() ? "" : "not a DOS program (" + why + ")";
}

// The tail as DOS passes it: after a blank, its first kMaxTail characters.
std::string TerminalPc::command_tail(const std::string& path, const std::string& tail) {
    std::string t = tail.empty() || tail[0] == ' ' || tail[0] == '\t' ? tail : " " + tail;
    if (t.size() > kMaxTail)
        note("the command tail of " + path + " has " + std::to_string(t.size()) + " characters; DOS passes the first " +
             std::to_string(kMaxTail));
    return t;
}

RunResult TerminalPc::run_in_slices(const std::string& path, const std::string& tail) {
    start_pace();
    in_program_ = true;
    RunResult r = m_.run(path, tail, slice());
    while (slice_ended(r) && !must_stop()) {
        between_slices();
        if (must_stop())
            break;
        r = m_.resume(slice());
    }
    render();
    in_program_ = false;
    // The slice was the program's: the interpreter's waits that follow run
    // in no slice (they cannot be resumed), and wait in the hook itself.
    slice_end_ = Clock::kNever;
    return r;
}

// A slice ends by its budget, or in a key wait whose next tick lies in the
// next slice.
bool TerminalPc::slice_ended(const RunResult& r) {
    bool ended = r.reason == StopReason::Budget || (r.reason == StopReason::KeyWait && key_wait_goes_on_);
    key_wait_goes_on_ = false;
    return ended;
}

// The screen, the keys, the serial port's lines and the pace.
void TerminalPc::between_slices() {
    render();
    take_keys(false);
    if (serial_) {
        serial_->poll(m_.now());
        if (!serial_->failure().empty())
            stop(kExitCannotRun, serial_->failure());
    }
    pace();
}

SessionHost::Run TerminalPc::outcome(const std::string& path, const RunResult& r, bool started) {
    Run res;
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
    } else if (r.reason == StopReason::Error && !started) {
        res.kind = Run::CannotRun;
        res.why = r.error;
    } else {
        stop(kExitCannotRun, path + ": " + to_string(r.reason) + (r.error.empty() ? "" : ": ") + r.error);
    }
    return res;
}

Limits TerminalPc::slice() {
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

void TerminalPc::stop_time_up() {
    stop(kExitTimeUp, "stopped after " + seconds_text(m_.now()) + " s of virtual time (--max-seconds)");
}

bool TerminalPc::must_stop() {
    if (stop_code_)
        return true;
    if (int sig = Terminal::stop_signal())
        stop(128 + sig, std::string("ended by ") + strsignal(sig));
    else if (time_up())
        stop_time_up();
    return stop_code_ != 0;
}

// --- Keys and pace ---

bool TerminalPc::take_keys_for(int64_t wait_ns) {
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

void TerminalPc::start_pace() {
    pace_wall_ = std::chrono::steady_clock::now();
    pace_virtual_ = m_.now();
}

void TerminalPc::pace() {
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

void TerminalPc::note_key_wait() {
    if (in_program_ && shows_full_screen(m_.video()))
        program_showed_full_screen_ = true;
    if (in_program_ && transcript_)
        transcript_->key_wait();
    if (serial_)
        serial_->flush();
}

bool TerminalPc::wait_for_program_key() {
    using std::chrono::steady_clock;
    note_key_wait();
    Picos tick_in = m_.key_wait_tick_in();
    if (tick_in_next_slice(tick_in)) {
        key_wait_goes_on_ = true;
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
        // A tick beyond --max-seconds is never taken, also in the
        // interpreter's waits, whose calls have no time budget.
        if (steady_clock::now() >= tick_at && deadline_ && m_.now() + tick_in > deadline_) {
            stop_time_up();
            return false;
        }
        if (steady_clock::now() >= tick_at && m_.key_wait_tick())
            return true;
        if (steady_clock::now() >= tick_at)
            tick_in = Clock::kNever;  // no tick can come: wait for a key
    }
}

// The tick is in the next slice: this one ends, and the wait goes on there.
bool TerminalPc::tick_in_next_slice(Picos tick_in) {
    return tick_in != Clock::kNever && m_.now() + tick_in > slice_end_ && !(deadline_ && slice_end_ == deadline_) &&
           !must_stop();
}

void print_final_screen(Machine& m) {
    auto lines = m.video().screen_lines();
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    for (auto& l : lines) {
        std::string out;
        size_t end = l.find_last_not_of(' ');
        l = end == std::string::npos ? "" : l.substr(0, end + 1);
        for (unsigned char c : l)
            out += cp437_utf8(c);
        std::printf("%s\n", out.c_str());
    }
}

}  // namespace dosrun
