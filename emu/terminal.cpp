#include "terminal.h"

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

namespace emu {

namespace {

const uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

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
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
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
    if (g_stop_signal) on_fatal_signal(sig);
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

}  // namespace

std::string cp437_utf8(uint8_t c) {
    uint16_t u = kCp437[c];
    std::string s;
    if (u < 0x80) {
        s.push_back(char(u));
    } else if (u < 0x800) {
        s.push_back(char(0xC0 | u >> 6));
        s.push_back(char(0x80 | (u & 0x3F)));
    } else {
        s.push_back(char(0xE0 | u >> 12));
        s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        s.push_back(char(0x80 | (u & 0x3F)));
    }
    return s;
}

void Terminal::restore_all() {
    if (g_raw) {
        tcsetattr(g_in_fd, TCSANOW, &g_saved);
        g_raw = false;
    }
    if (g_alternate) write_all(g_out_fd, "\x1b[0m\x1b[?25h\x1b[?1049l");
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
    for (int sig : {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) signal(sig, on_fatal_signal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) install(sig, on_stop_signal);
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
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {};
    return {int(ws.ws_row), int(ws.ws_col)};
}

void Terminal::render(const ScreenView& v) {
    if (!out_tty_) return;
    TermSize s = size();
    bool resized = s.rows != last_size_.rows || s.cols != last_size_.cols;
    last_size_ = s;
    if (!s.fits_pc()) {
        if (resized || !notice_shown_) draw_size_notice(s);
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
    if (v.cells.size() < size_t(rows) * 160) rows = int(v.cells.size() / 160);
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
    if (!(v.cursor_shape & 0x2000) && v.cursor_row < rows) out += "\x1b[?25h";
    write_all(out_fd_, out);
    last_ = v;
    drawn_ = true;
}

void Terminal::finish() { restore_all(); }

void Terminal::bell() {
    if (out_tty_) write_all(out_fd_, "\a");
}

bool Terminal::read_keys(bool block, std::vector<TermKey>* out) { return read_keys_for(block ? -1 : 0, out); }

// wait_ns < 0: no time limit.
bool Terminal::read_keys_for(int64_t wait_ns, std::vector<TermKey>* out) {
    using std::chrono::steady_clock;
    const bool block = wait_ns != 0;
    const steady_clock::time_point until = steady_clock::now() + std::chrono::nanoseconds(wait_ns > 0 ? wait_ns : 0);
    // Milliseconds left until `until`, rounded up so the wait ends at or after it.
    auto left_ms = [&]() -> int {
        if (wait_ns < 0) return -1;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - steady_clock::now()).count();
        return ns <= 0 ? 0 : int(std::min<int64_t>((ns + 999999) / 1000000, 1 << 30));
    };
    size_t before = out->size();
    for (;;) {
        if (eof_) {
            decoder_.flush_escape(out);
            return out->size() > before;
        }
        // A pending ESC waits 50 ms for the rest of its sequence.
        int timeout = decoder_.pending() ? 50 : (block && out->size() == before ? left_ms() : 0);
        struct pollfd p = {in_fd_, POLLIN, 0};
        int n = poll(&p, 1, timeout);
        if (n < 0 && errno == EINTR) return true;  // a resize or a request to stop
        if (n == 0) {
            if (decoder_.pending()) {
                decoder_.flush_escape(out);
                continue;
            }
            return true;
        }
        if (n < 0) return out->size() > before;
        uint8_t buf[64];
        ssize_t got = ::read(in_fd_, buf, sizeof buf);
        if (got < 0 && errno == EINTR) return true;
        if (got <= 0) {
            eof_ = true;
            continue;
        }
        decoder_.feed(buf, size_t(got), out);
        if (!block || out->size() > before) {
            if (!decoder_.pending()) return true;
        }
    }
}

void KeyDecoder::flush_escape(std::vector<TermKey>* out) {
    if (seq_.empty()) return;
    if (seq_ == "\x1b") out->push_back({TermKey::Char, 0x1B, 0x01});
    seq_.clear();
}

void KeyDecoder::finish_sequence(std::vector<TermKey>* out) {
    static const struct {
        const char* seq;
        uint8_t scan;
    } table[] = {
        {"\x1b[A", 0x48}, {"\x1b[B", 0x50}, {"\x1b[C", 0x4D}, {"\x1b[D", 0x4B}, {"\x1bOA", 0x48},
        {"\x1bOB", 0x50}, {"\x1bOC", 0x4D}, {"\x1bOD", 0x4B}, {"\x1b[H", 0x47}, {"\x1b[F", 0x4F},
        {"\x1bOH", 0x47}, {"\x1bOF", 0x4F}, {"\x1b[1~", 0x47}, {"\x1b[4~", 0x4F}, {"\x1b[2~", 0x52},
        {"\x1b[3~", 0x53}, {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51}, {"\x1bOP", 0x3B}, {"\x1bOQ", 0x3C},
        {"\x1bOR", 0x3D}, {"\x1bOS", 0x3E}, {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41},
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

void KeyDecoder::feed(const uint8_t* p, size_t n, std::vector<TermKey>* out) {
    for (size_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        if (!seq_.empty()) {
            if (seq_.size() == 1) {
                if (c == '[' || c == 'O') {
                    seq_.push_back(char(c));
                    continue;
                }
                flush_escape(out);  // ESC followed by something else: a lone ESC
            } else {
                seq_.push_back(char(c));
                if ((c >= 'A' && c <= 'Z') || c == '~' || seq_.size() > 8) finish_sequence(out);
                continue;
            }
        }
        switch (c) {
            case 0x1B: seq_ = "\x1b"; break;
            case 0x03: out->push_back({TermKey::CtrlC, 0x03, 0x2E}); break;
            case kQuitByte: out->push_back({TermKey::Quit, kQuitByte, 0x1B}); break;
            case '\r':
            case '\n': out->push_back({TermKey::Char, 0x0D, 0x1C}); break;
            case 0x7F:
            case 0x08: out->push_back({TermKey::Char, 0x08, 0x0E}); break;
            case '\t': out->push_back({TermKey::Char, 0x09, 0x0F}); break;
            default: out->push_back({TermKey::Char, c, 0}); break;
        }
    }
}

}  // namespace emu
