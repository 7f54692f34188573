#include "dosrun/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tools/cp437/cp437.h"

namespace emu {

namespace {

// CGA colour order to ANSI colour numbers.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal state to put back, shared with the signal handlers.
struct termios g_saved;
int g_in_fd = 0;
bool g_raw = false;
int g_out_fd = 1;
bool g_alternate = false;
volatile sig_atomic_t g_stop_signal = 0;

void write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

void on_fatal_signal(int sig) {
    Terminal::restore_all();
    signal(sig, SIG_DFL);
    raise(sig);
}

// The first request to stop is noted and ends the session at the next
// slice or key wait; a second one ends the process at once.
void on_stop_signal(int sig) {
    if (g_stop_signal)
        on_fatal_signal(sig);
    g_stop_signal = sig;
}

// A resize only interrupts a key wait, so the screen is drawn again.
void on_resize(int) {}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll() returns EINTR
    sigaction(sig, &sa, nullptr);
}

// poll()'s timeout for a wait that ends at `until` (-1: none when
// `forever`): the milliseconds left, rounded up so the wait ends at or
// after it.
int poll_timeout_until(bool forever, std::chrono::steady_clock::time_point until) {
    if (forever)
        return -1;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now()).count();
    return ns <= 0 ? 0 : int(std::min<int64_t>((ns + 999999) / 1000000, 1 << 30));
}

// The key a byte stands for outside an escape sequence.
TermKey key_of_byte(uint8_t c) {
    switch (c) {
    case 0x03:
        return {TermKey::CtrlC, 0x03, 0x2E};
    case kQuitByte:
        return {TermKey::Quit, kQuitByte, 0x1B};
    case '\r':
    case '\n':
        return {TermKey::Char, 0x0D, 0x1C};
    case 0x7F:
    case 0x08:
        return {TermKey::Char, 0x08, 0x0E};
    case '\t':
        return {TermKey::Char, 0x09, 0x0F};
    default:
        return {TermKey::Char, c, 0};
    }
}

}  // namespace

std::string cp437_utf8(uint8_t c) { return cp437::glyph_utf8(c); }

void Terminal::restore_all() {
    if (g_raw) {
        tcsetattr(g_in_fd, TCSANOW, &g_saved);
        g_raw = false;
    }
    if (g_alternate)
        write_all(g_out_fd, "\x1b[0m\x1b[?25h\x1b[?1049l");
    g_alternate = false;
}

int Terminal::stop_signal() { return g_stop_signal; }

Terminal::Terminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    in_tty_ = isatty(in_fd) != 0;
    out_tty_ = isatty(out_fd) != 0;
}

void Terminal::start() {
    g_in_fd = in_fd_;
    g_out_fd = out_fd_;
    std::atexit(&Terminal::restore_all);
    for (int sig : {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
        signal(sig, on_fatal_signal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        install(sig, on_stop_signal);
    install(SIGWINCH, on_resize);
    if (in_tty_ && tcgetattr(in_fd_, &g_saved) == 0) {
        // Keys typed before the program starts are not its keys.
        tcflush(in_fd_, TCIFLUSH);
        struct termios raw = g_saved;
        cfmakeraw(&raw);
        raw.c_oflag |= OPOST;  // keep \n -> \r\n for messages on stderr
        tcsetattr(in_fd_, TCSANOW, &raw);
        g_raw = true;
    }
    if (out_tty_) {
        write_all(out_fd_, "\x1b[?1049h\x1b[2J");
        g_alternate = true;
    }
}

Terminal::~Terminal() { restore_all(); }

TermSize Terminal::size() const {
    struct winsize ws;
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return {};
    return {int(ws.ws_row), int(ws.ws_col)};
}

void Terminal::render(const ScreenView& v) {
    if (!out_tty_)
        return;
    TermSize s = size();
    bool resized = s.rows != last_size_.rows || s.cols != last_size_.cols;
    last_size_ = s;
    if (!s.fits_pc()) {
        if (resized || !notice_shown_)
            draw_size_notice(s);
        notice_shown_ = true;
        return;
    }
    if (resized || notice_shown_) {
        write_all(out_fd_, "\x1b[0m\x1b[2J");
        drawn_ = false;
        notice_shown_ = false;
    }
    draw(v);
}

void Terminal::draw_size_notice(TermSize s) {
    std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
    out += "The DOS screen needs a terminal of 80 x 25;\r\n";
    out += "this one is " + std::to_string(s.cols) + " x " + std::to_string(s.rows) + ".\r\n";
    out += "Make it larger to see the screen again.\r\n";
    out += "The program runs on; " + std::string(kQuitKeyName) + " ends it.";
    write_all(out_fd_, out);
}

void Terminal::draw(const ScreenView& v) {
    if (drawn_ && v.cells == last_.cells && v.rows == last_.rows && v.cursor_row == last_.cursor_row &&
        v.cursor_col == last_.cursor_col && v.cursor_shape == last_.cursor_shape)
        return;
    int rows = std::min(v.rows, 25);
    if (v.cells.size() < size_t(rows) * 160)
        rows = int(v.cells.size() / 160);
    std::string out = "\x1b[?25l";
    int attr = -1;
    for (int r = 0; r < rows; r++) {
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        for (int c = 0; c < 80; c++) {
            uint8_t ch = v.cells[size_t(r * 80 + c) * 2], a = v.cells[size_t(r * 80 + c) * 2 + 1];
            if (a != attr) {
                int fg = a & 7, bg = (a >> 4) & 7;
                out += "\x1b[0;" + std::to_string((a & 8 ? 90 : 30) + kAnsi[fg]) + ";" +
                       std::to_string(40 + kAnsi[bg]) + (a & 0x80 ? ";5" : "") + "m";
                attr = a;
            }
            out += cp437_utf8(ch);
        }
        out += "\x1b[0m";
        attr = -1;
    }
    out += "\x1b[" + std::to_string(v.cursor_row + 1) + ";" + std::to_string(v.cursor_col + 1) + "H";
    // Start line bit 5 switches the cursor off, as on the CRT controller.
    if (!(v.cursor_shape & 0x2000) && v.cursor_row < rows)
        out += "\x1b[?25h";
    write_all(out_fd_, out);
    last_ = v;
    drawn_ = true;
}

void Terminal::finish() { restore_all(); }

void Terminal::bell() {
    if (out_tty_)
        write_all(out_fd_, "\a");
}

bool Terminal::read_keys(bool block, std::vector<TermKey>* out) { return read_keys_for(block ? -1 : 0, out); }

// wait_ns < 0: no time limit.
bool Terminal::read_keys_for(int64_t wait_ns, std::vector<TermKey>* out) {
    const bool block = wait_ns != 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(wait_ns > 0 ? wait_ns : 0);
    size_t before = out->size();
    for (;;) {
        if (eof_) {
            decoder_.flush_escape(out);
            return out->size() > before;
        }
        // A pending ESC waits 50 ms for the rest of its sequence.
        int timeout = 0;
        if (decoder_.pending())
            timeout = 50;
        else if (block && out->size() == before)
            timeout = poll_timeout_until(wait_ns < 0, until);
        struct pollfd p = {in_fd_, POLLIN, 0};
        int n = poll(&p, 1, timeout);
        if (n < 0 && errno == EINTR)
            return true;  // a resize or a request to stop
        if (n == 0) {
            if (decoder_.pending()) {
                decoder_.flush_escape(out);
                continue;
            }
            return true;
        }
        if (n < 0)
            return out->size() > before;
        if (!read_input(out))
            return true;  // a resize or a request to stop
        if (!eof_ && (!block || out->size() > before) && !decoder_.pending())
            return true;
    }
}

bool Terminal::read_input(std::vector<TermKey>* out) {
    uint8_t buf[64];
    ssize_t got = ::read(in_fd_, buf, sizeof buf);
    if (got < 0 && errno == EINTR)
        return false;
    if (got <= 0)
        eof_ = true;
    else
        decoder_.feed(buf, size_t(got), out);
    return true;
}

void KeyDecoder::flush_escape(std::vector<TermKey>* out) {
    if (seq_.empty())
        return;
    if (seq_ == "\x1b")
        out->push_back({TermKey::Char, 0x1B, 0x01});
    seq_.clear();
}

void KeyDecoder::finish_sequence(std::vector<TermKey>* out) {
    static const struct {
        const char* seq;
        uint8_t scan;
    } table[] = {
        {"\x1b[A", 0x48},   {"\x1b[B", 0x50},   {"\x1b[C", 0x4D},   {"\x1b[D", 0x4B},   {"\x1bOA", 0x48},
        {"\x1bOB", 0x50},   {"\x1bOC", 0x4D},   {"\x1bOD", 0x4B},   {"\x1b[H", 0x47},   {"\x1b[F", 0x4F},
        {"\x1bOH", 0x47},   {"\x1bOF", 0x4F},   {"\x1b[1~", 0x47},  {"\x1b[4~", 0x4F},  {"\x1b[2~", 0x52},
        {"\x1b[3~", 0x53},  {"\x1b[5~", 0x49},  {"\x1b[6~", 0x51},  {"\x1bOP", 0x3B},   {"\x1bOQ", 0x3C},
        {"\x1bOR", 0x3D},   {"\x1bOS", 0x3E},   {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41},
        {"\x1b[19~", 0x42}, {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44}, {"\x1b[23~", 0x85},
    };
    if (seq_ == "\x1b[24~") {  // F12
        out->push_back({TermKey::PrintScreen, 0x00, 0x00});
        seq_.clear();
        return;
    }
    for (auto& t : table) {
        if (seq_ == t.seq) {
            out->push_back({TermKey::Char, 0x00, t.scan});
            break;
        }
    }
    seq_.clear();
}

bool KeyDecoder::continue_sequence(uint8_t c, std::vector<TermKey>* out) {
    if (seq_.size() == 1) {
        if (c == '[' || c == 'O') {
            seq_.push_back(char(c));
            return true;
        }
        flush_escape(out);  // ESC followed by something else: a lone ESC
        return false;
    }
    seq_.push_back(char(c));
    if ((c >= 'A' && c <= 'Z') || c == '~' || seq_.size() > 8)
        finish_sequence(out);
    return true;
}

void KeyDecoder::feed(const uint8_t* p, size_t n, std::vector<TermKey>* out) {
    for (size_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        if (!seq_.empty() && continue_sequence(c, out))
            continue;
        if (c == 0x1B)
            seq_ = "\x1b";
        else
            out->push_back(key_of_byte(c));
    }
}

}  // namespace emu
