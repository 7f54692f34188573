#include "emu/devices/host_serial.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace emu {

// --- The option ---

std::string parse_host_serial(const std::string& spec, HostSerialSettings* out) {
    const std::string prefix = "serial:";
    if (spec.compare(0, prefix.size(), prefix) != 0)
        return "not serial:DEVICE";
    HostSerialSettings s;
    size_t comma = spec.find(',', prefix.size());
    s.device = spec.substr(prefix.size(), comma == std::string::npos ? std::string::npos : comma - prefix.size());
    if (s.device.empty())
        return "serial: needs a device, e.g. serial:/dev/ttyS0";
    while (comma != std::string::npos) {
        size_t next = spec.find(',', comma + 1);
        std::string item = spec.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        comma = next;
        if (item.compare(0, 7, "settle=") == 0) {
            std::string v = item.substr(7);
            char* end = nullptr;
            errno = 0;
            unsigned long us = v.empty() ? 0 : strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || v[0] == '-' || us > 1000000)
                return "settle=" + v + ": microseconds, 0 to 1000000";
            s.settle = Picos(us) * kPicosPerMicro;
        } else if (item == "lock=off" || item == "lock=on") {
            s.lock = item == "lock=on";
        } else {
            return "'" + item + "' is not settle=MICROSECONDS or lock=off";
        }
    }
    *out = s;
    return "";
}

// --- Opening and claiming the port ---

namespace {

// Why the device could not be opened, in the user's terms.
std::string open_refusal(int e) {
    if (e == EACCES || e == EPERM)
        return "permission denied: serial ports belong to the group 'dialout'; "
               "join it (sudo usermod -aG dialout $USER) and log in again";
    if (e == EBUSY)
        return "in use by another program (opened for exclusive use)";
    if (e == ENOENT)
        return "no such device";
    return std::string("cannot open it: ") + strerror(e);
}

// Break, RTS, DTR off in that order: the programming voltage first, then
// the clock, then the data line, so that the data line never falls while
// the clock is high.
void drop_lines(int fd) {
    int rts = TIOCM_RTS, dtr = TIOCM_DTR;
    ioctl(fd, TIOCCBRK, 0);
    ioctl(fd, TIOCMBIC, &rts);
    ioctl(fd, TIOCMBIC, &dtr);
}

}  // namespace

HostSerial::HostSerial(const HostSerialSettings& settings) : settings_(settings), lock_(settings.lock) {}

HostSerial::~HostSerial() {
    end();
    guard_process(nullptr);
}

std::string HostSerial::open() {
    const std::string& dev = settings_.device;
    int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return dev + ": " + open_refusal(errno);
    std::string why = claim(fd);
    if (!why.empty()) {
        ::close(fd);
        return dev + ": " + why;
    }
    fd_ = fd;
    drop_lines(fd_);  // opening raised DTR and RTS
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) == 0)
        cts_ = bits & TIOCM_CTS;
    last_change_end_ = WallNanos();
    guard_process(this);
    return "";
}

std::string HostSerial::claim(int fd) {
    if (!isatty(fd))
        return "not a serial port (not a terminal device)";
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? "in use by another program (it holds the port's lock)"
                                    : std::string("cannot lock it: ") + strerror(errno);
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0)
        return "not a serial port with modem-control lines (TIOCMGET: " + std::string(strerror(errno)) +
               "); a programmer needs one such as /dev/ttyS0 or /dev/ttyUSB0";
    if (ioctl(fd, TIOCEXCL) != 0)
        return std::string("cannot claim it (TIOCEXCL): ") + strerror(errno);
    saved_ok_ = tcgetattr(fd, &saved_) == 0;
    termios t = saved_;
    cfmakeraw(&t);
    // No hang-up from the modem lines; the kernel drops DTR and RTS when
    // the port is closed, even after a SIGKILL.
    t.c_cflag |= CLOCAL | CREAD | HUPCL;
    if (!saved_ok_ || tcsetattr(fd, TCSANOW, &t) != 0) {
        ioctl(fd, TIOCNXCL);
        return std::string("cannot set it up (termios): ") + strerror(errno);
    }
    return "";
}

void HostSerial::start(Picos now) {
    axis_virtual_ = now;
    axis_wall_ = WallNanos();
    if (lock_.on())
        lock_.start(now, axis_wall_);
    if (cts_)
        events_.push_back({now, 'C', true});
}

// --- Operations through the lock ---

Picos HostSerial::axis(int64_t wall) const {
    return wall <= axis_wall_ ? axis_virtual_ : axis_virtual_ + Picos(wall - axis_wall_) * 1000;
}

void HostSerial::note(char line, bool level, int64_t wall) { events_.push_back({axis(wall), line, level}); }

void HostSerial::check(int rc, const char* what) {
    if (rc == 0 || !failure_.empty())
        return;
    failure_ = settings_.device + ": " + what + " failed: " + strerror(errno);
}

// One line ioctl at virtual time `now`; returns when it started.
int64_t HostSerial::call(unsigned long request, int* arg, Picos now) {
    int64_t start = lock_.wait(now);
    check(ioctl(fd_, request, arg), request == TIOCSBRK   ? "TIOCSBRK"
                                    : request == TIOCCBRK ? "TIOCCBRK"
                                    : request == TIOCMBIS ? "TIOCMBIS"
                                                          : "TIOCMBIC");
    int64_t end = WallNanos();
    lock_.done(now, end);
    if (end - start > figures_.longest_call)
        figures_.longest_call = end - start;
    last_change_end_ = end;
    ++figures_.changes;
    return start;
}

void HostSerial::apply_lines(Picos now) {
    if (fd_ < 0)
        return;
    decide_mark(now, true);
    int on = 0, off = 0;
    if (want_dtr_ != port_dtr_)
        (want_dtr_ ? on : off) |= TIOCM_DTR;
    if (want_rts_ != port_rts_)
        (want_rts_ ? on : off) |= TIOCM_RTS;
    // DTR's direction first when the two lines go opposite ways, as the
    // UART reports them.
    bool on_first = on & TIOCM_DTR;
    for (int pass = 0; pass < 2; ++pass) {
        int bits = (pass == 0) == on_first ? on : off;
        if (!bits)
            continue;
        bool level = bits == on;
        int64_t start = call(level ? TIOCMBIS : TIOCMBIC, &bits, now);
        if (bits & TIOCM_DTR) {
            port_dtr_ = level;
            note('D', level, start);
        }
        if (bits & TIOCM_RTS) {
            port_rts_ = level;
            note('R', level, start);
        }
    }
}

void HostSerial::apply_break(bool on, Picos now) {
    if (fd_ < 0)
        return;
    int64_t start = call(on ? TIOCSBRK : TIOCCBRK, nullptr, now);
    port_break_ = on;
    note('B', on, start);
}

void HostSerial::decide_mark(Picos now, bool force) {
    if (!mark_pending_ || (!force && now - mark_at_ < kBridge))
        return;
    mark_pending_ = false;
    apply_break(false, mark_at_);
}

void HostSerial::dtr(bool level, Picos now) {
    want_dtr_ = level;
    if (!together_)
        apply_lines(now);
}

void HostSerial::rts(bool level, Picos now) {
    want_rts_ = level;
    if (!together_)
        apply_lines(now);
}

void HostSerial::txd(bool mark, Picos now) {
    if (!mark) {
        if (mark_pending_ && now - mark_at_ < kBridge) {
            mark_pending_ = false;  // a stop bit: break stays on
            ++figures_.bridged;
            return;
        }
        decide_mark(now, true);
        if (!port_break_)
            apply_break(true, now);
        return;
    }
    if (port_break_ && !mark_pending_) {
        mark_pending_ = true;
        mark_at_ = now;
    }
}

bool HostSerial::cts(Picos) { return cts_; }

void HostSerial::begin_together() { together_ = true; }

void HostSerial::end_together(Picos now) {
    together_ = false;
    apply_lines(now);
}

void HostSerial::read_status(Picos now, Uart& uart) {
    if (fd_ < 0)
        return;
    decide_mark(now, true);
    int64_t settle = int64_t(settings_.settle / 1000);
    int64_t start = lock_.wait(now, last_change_end_ + settle);
    int bits = 0;
    check(ioctl(fd_, TIOCMGET, &bits), "TIOCMGET");
    int64_t end = WallNanos();
    lock_.done(now, end);
    if (end - start > figures_.longest_call)
        figures_.longest_call = end - start;
    ++figures_.reads;
    bool cts = bits & TIOCM_CTS;
    if (cts != cts_)
        note('C', cts, start);
    cts_ = cts;
    uart.set_modem_inputs(bits & TIOCM_DSR, bits & TIOCM_RI, bits & TIOCM_CD);
}

void HostSerial::poll(Picos now) { decide_mark(now, false); }

void HostSerial::flush() { decide_mark(mark_at_, true); }

// --- The end ---

void HostSerial::end() {
    int fd = fd_;
    if (fd < 0)
        return;
    fd_ = -1;
    drop_lines(fd);
    if (saved_ok_)
        tcsetattr(fd, TCSANOW, &saved_);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

void HostSerial::finish() {
    if (fd_ < 0)
        return;
    flush();
    int64_t now = WallNanos();
    if (port_break_)
        note('B', false, now);
    if (port_rts_)
        note('R', false, now);
    if (port_dtr_)
        note('D', false, now);
    port_break_ = port_rts_ = port_dtr_ = false;
    end();
}

namespace {

HostSerial* volatile g_port = nullptr;
volatile sig_atomic_t g_stop_requests = 0;
// Signals that end the process by default, and what was set for each
// before the guard.
const int kGuarded[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,
                        SIGILL, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGTRAP};
struct sigaction g_previous[NSIG];

void end_port() {
    if (HostSerial* port = g_port)
        port->end();
}

void on_signal(int sig) {
    const struct sigaction& prev = g_previous[sig];
    if (prev.sa_handler == SIG_IGN)
        return;
    // A first request to stop from outside, where the terminal takes it,
    // ends the session on the normal path (the lines dropped there); any
    // other signal ends the process now.
    bool request = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    bool handled = prev.sa_handler != SIG_DFL && !(prev.sa_flags & SA_SIGINFO);
    if (!(request && handled && g_stop_requests++ == 0))
        end_port();
    if (handled) {
        prev.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void HostSerial::guard_process(HostSerial* port) {
    static bool at_exit = false;
    if (!port) {
        if (g_port)
            g_port = nullptr;
        return;
    }
    g_port = port;
    if (!at_exit) {
        atexit(end_port);
        at_exit = true;
    }
    for (int sig : kGuarded) {
        struct sigaction cur;
        sigaction(sig, nullptr, &cur);
        if (cur.sa_handler == on_signal)
            continue;
        g_previous[sig] = cur;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART, as the terminal's handlers
        sigaction(sig, &sa, nullptr);
    }
}

// --- Figures and the trace ---

HostSerial::Figures HostSerial::figures() const {
    Figures f = figures_;
    f.offset = lock_.offset();
    return f;
}

std::string HostSerial::describe() const {
    Figures f = figures();
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: %llu line changes, %llu status reads, %llu stop bits bridged; the lock fell behind by "
                  "%.3f ms in all%s; slowest call %.3f ms",
                  settings_.device.c_str(), (unsigned long long)f.changes, (unsigned long long)f.reads,
                  (unsigned long long)f.bridged, f.offset / 1e6, lock_.on() ? "" : " (lock off)", f.longest_call / 1e6);
    return text;
}

namespace {

// The port's lines in the trace.
const struct PortSignal {
    char line;  // as in HostSerial::PortEvent
    const char* id;
    const char* name;
} kPortSignals[] = {{'D', "pD", "port_DTR"}, {'R', "pR", "port_RTS"}, {'B', "pB", "port_BRK"}, {'C', "pC", "port_CTS"}};

const char* port_signal_id(char line) {
    for (auto& s : kPortSignals)
        if (s.line == line)
            return s.id;
    return "?";
}

// Copies a VCD trace with the port's scope added to the definitions, its
// lines (all low) to the initial values, and each port change before the
// first time stamp later than it.
class PortScopeMerge {
public:
    PortScopeMerge(std::ostream& out, const std::vector<HostSerial::PortEvent>& events) : out_(out), events_(events) {}

    void copy(std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            before_line(line);
            out_ << line << '\n';
        }
        emit_before(~0ull);
    }

private:
    void before_line(const std::string& line) {
        if (header_ && line.compare(0, 15, "$enddefinitions") == 0) {
            out_ << "$scope module port $end\n";
            for (auto& s : kPortSignals)
                out_ << "$var wire 1 " << s.id << ' ' << s.name << " $end\n";
            out_ << "$upscope $end\n";
            header_ = false;
            return;
        }
        if (line == "$dumpvars")
            dumpvars_ = true;
        if (dumpvars_ && line == "$end") {
            for (auto& s : kPortSignals)
                out_ << '0' << s.id << '\n';
            dumpvars_ = false;
        }
        if (!header_ && !dumpvars_ && !line.empty() && line[0] == '#') {
            uint64_t t = std::strtoull(line.c_str() + 1, nullptr, 10);
            emit_before(t);
            last_stamp_ = t;
        }
    }

    // The port changes before time stamp `limit` (ns), each under its own.
    void emit_before(uint64_t limit) {
        for (; next_ < events_.size() && events_[next_].time / 1000 < limit; ++next_) {
            const HostSerial::PortEvent& e = events_[next_];
            uint64_t ns = e.time / 1000;
            if (ns != last_stamp_)
                out_ << '#' << ns << '\n';
            last_stamp_ = ns;
            out_ << (e.level ? '1' : '0') << port_signal_id(e.line) << '\n';
        }
    }

    std::ostream& out_;
    const std::vector<HostSerial::PortEvent>& events_;
    size_t next_ = 0;
    uint64_t last_stamp_ = ~0ull;
    bool header_ = true, dumpvars_ = false;
};

}  // namespace

void add_port_scope(std::istream& vcd, std::ostream& out, const std::vector<HostSerial::PortEvent>& events) {
    PortScopeMerge(out, events).copy(vcd);
}

// --- The gate on the port bus ---

uint8_t SerialGate::in(uint16_t port, Picos now) {
    if (((port - uart_.base()) & 7) == Uart::kMsr && !uart_.loopback()) {
        uart_.sync(now);  // TxD's edges up to now go out first
        port_.read_status(now, uart_);
    }
    return uart_.in(port, now);
}

void SerialGate::out(uint16_t port, uint8_t value, Picos now) {
    if (((port - uart_.base()) & 7) != Uart::kMcr) {
        uart_.out(port, value, now);
        return;
    }
    uart_.sync(now);
    port_.begin_together();
    uart_.out(port, value, now);
    port_.end_together(now);
}

}  // namespace emu
