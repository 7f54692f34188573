// The fake serial port (fakeport.h): open, ioctl and close interposed with
// LD_PRELOAD; everything else reaches the C library.
#include "tests/peer/fakeport/fakeport.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "emu/chips/chip.h"
#include "emu/chips/programmer_model.h"
#include "emu/chips/vcd_trace.h"

namespace fakeport {

bool latency_profile(const std::string& name, FakePortLatency* latency) {
    struct Profile {
        const char* name;
        FakePortLatency latency;
    };
    static const Profile kProfiles[] = {
        {"none", {0, 0}},
        {"pci", {20 * emu::kPicosPerMicro, 0}},
        {"usb", {1 * emu::kPicosPerMilli, 16 * emu::kPicosPerMilli}},
    };
    for (const Profile& p : kProfiles)
        if (name == p.name) {
            *latency = p.latency;
            return true;
        }
    return false;
}

namespace {

// The C library's own entry points.
template <typename F>
F next_symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);

emu::Picos monotonic_picos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return emu::Picos(ts.tv_sec) * emu::kPicosPerSecond + emu::Picos(ts.tv_nsec) * 1000;
}

void complain(const char* what, const std::string& detail) {
    fprintf(stderr, "fakeport: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
}

// Figures of a session, for FAKEPORT_STATS.
struct Stats {
    unsigned long opens = 0, sets = 0, gets = 0, breaks = 0, other_ioctls = 0;
    emu::Picos longest_gap = 0;  // between two line calls
    emu::Picos last_call = 0;
    bool any_call = false;

    void note_call(emu::Picos now) {
        if (any_call && now - last_call > longest_gap)
            longest_gap = now - last_call;
        last_call = now;
        any_call = true;
    }
};

class Port {
public:
    // Reads the environment; false when FAKEPORT_DEVICE is not set.
    bool configure();
    bool is_device(const char* path) const { return !device_.empty() && path && device_ == path; }
    bool is_fd(int fd) const { return fd >= 0 && fd == slave_; }

    int open(int flags);
    void close();
    int ioctl(unsigned long request, void* arg);
    // Saves the chip and writes the reports if the port is still open.
    void at_exit();

private:
    emu::Picos now() const { return monotonic_picos() - epoch_; }
    void report_status(emu::Picos t);
    void set_lines(int bits, emu::Picos t);
    int modem_bits(emu::Picos t);
    int lines_after(unsigned long request, int bits, emu::Picos t);
    void spend_latency(emu::Picos from);
    bool start();
    bool open_terminal(int flags);
    bool timed_break(unsigned long request, int duration, emu::Picos t);
    void save();

    std::string device_, chip_kind_, chip_file_, violations_file_, stats_file_, trace_file_;
    FakePortLatency latency_;
    std::unique_ptr<emu::Chip> chip_;
    std::unique_ptr<emu::ProgrammerModel> model_;
    std::unique_ptr<emu::VcdTrace> trace_;
    emu::LineDevice* line_ = nullptr;  // the model, or the trace in front of it
    emu::Picos epoch_ = 0;
    bool started_ = false;
    int master_ = -1, slave_ = -1;
    bool dtr_ = false, rts_ = false;
    // Violations recorded by calls that changed DTR and RTS at the same
    // instant, by index: a UART changes both in one write, so the order in
    // which the chip sees the two edges is the model's convention.
    std::vector<bool> at_once_;
    // With a status period: the last report and the period it belongs to.
    uint64_t report_index_ = 0;
    bool report_cts_ = false, report_dsr_ = false;
    Stats stats_;
};

bool Port::configure() {
    auto env = [](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "");
    };
    device_ = env("FAKEPORT_DEVICE");
    chip_kind_ = env("FAKEPORT_CHIP");
    chip_file_ = env("FAKEPORT_FILE");
    violations_file_ = env("FAKEPORT_VIOLATIONS");
    stats_file_ = env("FAKEPORT_STATS");
    trace_file_ = env("FAKEPORT_TRACE");
    std::string profile = env("FAKEPORT_LATENCY");
    if (!profile.empty() && !latency_profile(profile, &latency_))
        complain("FAKEPORT_LATENCY is none, pci or usb, not", profile);
    return !device_.empty();
}

// The model and the chip live from the first open to the end of the
// process: a program that closes the port between operations finds the
// chip as it left it, and time runs on from the first open.
int Port::open(int flags) {
    if (slave_ >= 0) {
        errno = EBUSY;
        return -1;
    }
    if (!started_ && !start())
        return -1;
    if (!open_terminal(flags))
        return -1;
    ++stats_.opens;
    // Opening a serial port raises DTR and RTS: the kernel's serial layer
    // does so at every open.
    set_lines(TIOCM_DTR | TIOCM_RTS, now());
    return slave_;
}

// The chip (loaded from its file when there is one), the programmer model
// in front of it, the trace in front of that; false with errno set when
// the chip cannot be made.
bool Port::start() {
    if (!chip_kind_.empty()) {
        chip_ = emu::make_chip(chip_kind_);
        if (!chip_) {
            complain("FAKEPORT_CHIP is not a chip kind", chip_kind_ + " (" + emu::ChipKinds() + ")");
            errno = ENODEV;
            return false;
        }
        std::string error;
        if (!chip_file_.empty() && access(chip_file_.c_str(), F_OK) == 0 && !chip_->load_file(chip_file_, &error)) {
            complain("cannot load the chip's file", error);
            errno = EIO;
            return false;
        }
    }
    model_ = std::make_unique<emu::ProgrammerModel>(chip_.get());
    line_ = model_.get();
    if (!trace_file_.empty()) {
        trace_ = std::make_unique<emu::VcdTrace>(trace_file_, model_.get(), model_.get(), chip_.get());
        if (trace_->good())
            line_ = trace_.get();
        else
            complain("cannot write", trace_file_);
    }
    epoch_ = monotonic_picos();
    started_ = true;
    return true;
}

// A pseudo-terminal stands for the port: the program gets its slave side.
bool Port::open_terminal(int flags) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return false;
    const char* name = grantpt(master_) == 0 && unlockpt(master_) == 0 ? ptsname(master_) : nullptr;
    static OpenFn real_open = next_symbol<OpenFn>("open");
    slave_ = name ? real_open(name, (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOCTTY) : -1;
    if (slave_ < 0) {
        int e = errno;
        static CloseFn real_close = next_symbol<CloseFn>("close");
        real_close(master_);
        master_ = -1;
        errno = e;
        return false;
    }
    return true;
}

void Port::close() {
    static CloseFn real_close = next_symbol<CloseFn>("close");
    real_close(slave_);
    real_close(master_);
    slave_ = master_ = -1;
    save();
}

void Port::at_exit() {
    if (slave_ >= 0)
        close();
}

void Port::report_status(emu::Picos t) {
    if (!latency_.status_period)
        return;
    uint64_t index = t / latency_.status_period;
    if (index == report_index_)
        return;
    report_index_ = index;
    report_cts_ = line_->cts(t);
    report_dsr_ = rts_;
}

// DTR before RTS when both change, as a UART's modem control register
// reports them (the models read a simultaneous data and clock edge so).
void Port::set_lines(int bits, emu::Picos t) {
    bool dtr = bits & TIOCM_DTR, rts = bits & TIOCM_RTS;
    if (dtr != dtr_)
        line_->dtr(dtr, t);
    if (rts != rts_)
        line_->rts(rts, t);
    if (chip_) {
        size_t count = chip_->violations().size();
        at_once_.resize(count, dtr != dtr_ && rts != rts_);
    }
    dtr_ = dtr;
    rts_ = rts;
}

int Port::modem_bits(emu::Picos t) {
    bool cts = latency_.status_period ? report_cts_ : line_->cts(t);
    bool dsr = latency_.status_period ? report_dsr_ : rts_;
    return (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0) | (cts ? TIOCM_CTS : 0) | (dsr ? TIOCM_DSR : 0);
}

// The lines a TIOCMSET, TIOCMBIS (raise `bits`) or TIOCMBIC (drop them) asks for.
int Port::lines_after(unsigned long request, int bits, emu::Picos t) {
    if (request == TIOCMSET)
        return bits;
    return request == TIOCMBIS ? modem_bits(t) | bits : modem_bits(t) & ~bits;
}

void Port::spend_latency(emu::Picos from) {
    if (!latency_.per_call)
        return;
    while (now() - from < latency_.per_call) {
    }
}

int Port::ioctl(unsigned long request, void* arg) {
    emu::Picos t = now();
    report_status(t);
    int* bits = static_cast<int*>(arg);
    switch (request) {
    case TIOCMGET:
        ++stats_.gets;
        *bits = modem_bits(t);
        break;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        ++stats_.sets;
        set_lines(lines_after(request, *bits, t), t);
        break;
    case TIOCSBRK:
    case TIOCCBRK:
        ++stats_.breaks;
        line_->txd(request == TIOCCBRK, t);
        break;
    case TCSBRK:
    case TCSBRKP:
        if (!timed_break(request, int(reinterpret_cast<long>(arg)), t))
            return 0;
        break;
    default:
        ++stats_.other_ioctls;
        return -2;  // not a line call: the terminal answers
    }
    stats_.note_call(t);
    spend_latency(t);
    return 0;
}

// tcsendbreak(fd, 0): TCSBRK with 0, a break of 250 ms; TCSBRKP gives
// the length in tenths of a second. TCSBRK with a non-zero argument is
// tcdrain, which has nothing to drain here: false then.
bool Port::timed_break(unsigned long request, int duration, emu::Picos t) {
    if (request == TCSBRK && duration != 0)
        return false;
    emu::Picos length = (request == TCSBRKP && duration > 0 ? duration * 100 : 250) * emu::kPicosPerMilli;
    ++stats_.breaks;
    line_->txd(false, t);
    timespec ts{time_t(length / emu::kPicosPerSecond), long(length % emu::kPicosPerSecond / 1000)};
    nanosleep(&ts, nullptr);
    line_->txd(true, now());
    return true;
}

bool write_whole(const std::string& path, const std::string& text) {
    std::string tmp = path + ".fakeport-tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (fclose(f) == 0) && ok;
    if (ok)
        ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

void Port::save() {
    if (trace_)
        trace_->finish(now());
    if (chip_ && !chip_file_.empty()) {
        // Whole or not at all: the chip library writes a temporary file
        // next to it and renames it over the old one (host_file.h).
        std::string error;
        if (!chip_->save_file(chip_file_, &error))
            complain("cannot save the chip's file", error);
    }
    if (!violations_file_.empty()) {
        std::string text;
        size_t count = chip_ ? chip_->violations().size() : 0, at_once = 0;
        at_once_.resize(count, false);
        for (size_t i = 0; i < count; ++i) {
            text += chip_->violations()[i].text();
            if (at_once_[i]) {
                text += "  [DTR and RTS at once]";
                ++at_once;
            }
            text += "\n";
        }
        text += std::to_string(count) + " violations\n";
        text += std::to_string(at_once) + " at DTR and RTS changed at once\n";
        if (!write_whole(violations_file_, text))
            complain("cannot write", violations_file_);
    }
    if (!stats_file_.empty()) {
        char buf[512];
        snprintf(buf, sizeof buf,
                 "opens %lu\nline sets %lu\nstatus reads %lu\nbreaks %lu\nother ioctls %lu\n"
                 "longest gap %s\nspan %s\nvpp edges %zu\nat close DTR %d RTS %d break %d\n",
                 stats_.opens, stats_.sets, stats_.gets, stats_.breaks, stats_.other_ioctls,
                 emu::format_picos(stats_.longest_gap).c_str(), emu::format_picos(stats_.last_call).c_str(),
                 model_->vpp_edges().size(), int(dtr_), int(rts_), int(!model_->lines().txd_mark));
        if (!write_whole(stats_file_, buf))
            complain("cannot write", stats_file_);
    }
}

// Re-entrant: saving at close writes files, and the close() and open() the
// chip library calls for them come back through the entry points below.
std::recursive_mutex& port_mutex() {
    static std::recursive_mutex m;
    return m;
}

// The one port of the process, configured at the first call; nullptr when
// FAKEPORT_DEVICE is not set.
Port* the_port() {
    static Port* port = [] {
        Port* p = new Port;
        if (p->configure()) {
            atexit([] {
                std::lock_guard<std::recursive_mutex> lock(port_mutex());
                the_port()->at_exit();
            });
            return p;
        }
        delete p;
        return static_cast<Port*>(nullptr);
    }();
    return port;
}

int open_device(const char* path, int flags, bool* handled) {
    Port* port = the_port();
    *handled = port && port->is_device(path);
    if (!*handled)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(port_mutex());
    return port->open(flags);
}

mode_t mode_arg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

// open, open64, openat and openat64 alike: the fake port's device is
// opened here, every other path by `real`, the C library's own call.
template <typename Real>
int open_here_or(const char* path, int flags, Real real) {
    bool handled;
    int fd = open_device(path, flags, &handled);
    return handled ? fd : real();
}

}  // namespace
}  // namespace fakeport

using fakeport::next_symbol;
using fakeport::open_here_or;

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = fakeport::mode_arg(flags, ap);
    va_end(ap);
    static auto real = next_symbol<fakeport::OpenFn>("open");
    return open_here_or(path, flags, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = fakeport::mode_arg(flags, ap);
    va_end(ap);
    static auto real = next_symbol<fakeport::OpenFn>("open64");
    return open_here_or(path, flags, [&] { return real(path, flags, mode); });
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = fakeport::mode_arg(flags, ap);
    va_end(ap);
    static auto real = next_symbol<fakeport::OpenatFn>("openat");
    return open_here_or(path, flags, [&] { return real(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = fakeport::mode_arg(flags, ap);
    va_end(ap);
    static auto real = next_symbol<fakeport::OpenatFn>("openat64");
    return open_here_or(path, flags, [&] { return real(dirfd, path, flags, mode); });
}

int close(int fd) {
    fakeport::Port* port = fakeport::the_port();
    if (port) {
        std::lock_guard<std::recursive_mutex> lock(fakeport::port_mutex());
        if (port->is_fd(fd)) {
            port->close();
            return 0;
        }
    }
    static auto real = next_symbol<fakeport::CloseFn>("close");
    return real(fd);
}

int ioctl(int fd, unsigned long request, ...) __THROW {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    fakeport::Port* port = fakeport::the_port();
    if (port) {
        std::lock_guard<std::recursive_mutex> lock(fakeport::port_mutex());
        if (port->is_fd(fd)) {
            int rc = port->ioctl(request, arg);
            if (rc != -2)
                return rc;
        }
    }
    static auto real = next_symbol<fakeport::IoctlFn>("ioctl");
    return real(fd, request, arg);
}

}  // extern "C"
