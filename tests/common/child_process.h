// Running a program from a test (dosrun, PonyProg, gpasm, srec_cat,
// gpsim, ...): in a directory, with extra environment, its input closed or
// a pipe or a terminal typed into over time, signals sent while it runs,
// its output collected, under a wall-clock limit after which its whole
// process group is killed. A run never hangs a test.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace common_test {

// Keys written to the program's input `ms` after its start.
struct Typed {
    int ms;
    std::string keys;
};

// Signals sent to a running program: `signal` `count` times, 100 ms
// apart, once `delay` seconds have passed (signal 0: none).
struct Signals {
    int signal = 0, count = 0;
    double delay = 0;
};

enum class Input {
    kNone,            // /dev/null
    kPipe,            // a pipe open until the program ends, as a terminal nobody types into
    kPipeEndsAtLast,  // a pipe closed once the last keys are written
    kTerminal,        // a pseudo-terminal of 30 rows and 100 columns, for stdout and stderr too
};

struct ChildOptions {
    std::vector<std::string> env;  // "NAME=value", added to this process's environment
    double limit_seconds = 60;
    Input input = Input::kNone;
    std::vector<Typed> keys;  // in time order
    Signals signals;
    bool stderr_apart = false;  // stderr to ChildRun::err instead of with stdout
    // At most this many bytes a file (RLIMIT_FSIZE, `ulimit -f`), SIGXFSZ
    // as the program gets it from a shell; 0: no limit set.
    rlim_t file_size_limit = 0;
};

struct ChildRun {
    int code = -1;   // exit status; -1 when killed or not started
    int signal = 0;  // the signal that ended it
    bool timed_out = false;
    double seconds = 0;  // wall time
    std::string output;  // stdout (and stderr unless apart) as it came; all a terminal got
    std::string err;
    bool ok() const { return code == 0 && !timed_out; }
};

inline double monotonic_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

namespace child_detail {

// In the child: the environment added, then argv[0] (looked up on PATH)
// run in `dir`.
[[noreturn]] inline void exec_in(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::vector<std::string>& env) {
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// What is there to read on `fd` now, appended to `to`; false at its end.
inline bool read_ready(int fd, std::string& to) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            to.append(buf, size_t(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

inline void close_open(std::initializer_list<int> fds) {
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
}

// One program from its start to its end, as run_child runs it.
class Child {
public:
    Child(const ChildOptions& options, ChildRun& run) : options_(options), run_(run) {}
    ~Child() { close_open({keys_to_, outs_[0], outs_[1]}); }

    // Starts argv[0] in `dir` with its input and output as the options
    // say; false when it could not be.
    bool start(const std::vector<std::string>& argv, const std::string& dir) {
        bool terminal = options_.input == Input::kTerminal;
        bool piped = options_.input == Input::kPipe || options_.input == Input::kPipeEndsAtLast;
        bool apart = options_.stderr_apart && !terminal;
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((piped && pipe(in) != 0) || (!terminal && pipe(out) != 0) || (apart && pipe(err) != 0))
            return false;
        if (piped)
            signal(SIGPIPE, SIG_IGN);  // the program may end before its keys are written
        start_ = monotonic_seconds();
        int master = -1;
        winsize ws = {30, 100, 0, 0};
        pid_ = terminal ? forkpty(&master, nullptr, nullptr, &ws) : fork();
        if (pid_ == 0) {
            if (!terminal) {
                setpgid(0, 0);  // killed with all it started
                take_fds(piped ? in[0] : -1, out[1], apart ? err[1] : out[1]);
            }
            if (options_.file_size_limit) {
                rlimit limit = {options_.file_size_limit, options_.file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_DFL);
            }
            exec_in(argv, dir, options_.env);
        }
        close_open({in[0], out[1], err[1]});
        keys_to_ = terminal && master >= 0 ? dup(master) : in[1];
        outs_[0] = terminal ? master : out[0];
        outs_[1] = err[0];
        for (int fd : outs_)
            if (fd >= 0)
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return pid_ > 0;
    }

    // Types, signals and collects until the program ends or its time is up.
    void supervise() {
        double next_signal = start_ + options_.signals.delay;
        int sent = 0;
        for (;;) {
            collect(5);
            if (waitpid(pid_, &status_, WNOHANG) == pid_)
                break;
            double now = monotonic_seconds();
            type_due(now);
            if (options_.signals.signal && sent < options_.signals.count && now >= next_signal) {
                kill(pid_, options_.signals.signal);
                ++sent;
                next_signal = now + 0.1;
            }
            if (now - start_ > options_.limit_seconds) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                run_.timed_out = true;
                break;
            }
        }
        run_.seconds = monotonic_seconds() - start_;
        drain();
        if (!run_.timed_out && WIFEXITED(status_))
            run_.code = WEXITSTATUS(status_);
        if (!run_.timed_out && WIFSIGNALED(status_))
            run_.signal = WTERMSIG(status_);
    }

private:
    // In the child: its stdin (-1: /dev/null), stdout and stderr; every
    // other pipe end closed.
    static void take_fds(int in, int out, int err) {
        int null = open("/dev/null", O_RDONLY);
        dup2(in >= 0 ? in : null, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 256; ++fd)
            close(fd);
    }

    // Waits up to `ms` for output and collects it; an output that ended
    // is closed.
    void collect(int ms) {
        pollfd p[2];
        nfds_t n = 0;
        for (int fd : outs_)
            if (fd >= 0)
                p[n++] = {fd, POLLIN, 0};
        if (n == 0) {
            usleep(useconds_t(ms) * 1000);
            return;
        }
        if (poll(p, n, ms) <= 0)
            return;
        std::string* to[2] = {&run_.output, &run_.err};
        for (int i = 0; i < 2; ++i)
            if (outs_[i] >= 0 && !read_ready(outs_[i], *to[i])) {
                close(outs_[i]);
                outs_[i] = -1;
            }
    }

    // What the program wrote before it ended.
    void drain() {
        for (;;) {
            size_t before = run_.output.size() + run_.err.size();
            collect(0);
            if (run_.output.size() + run_.err.size() == before)
                return;
        }
    }

    // Writes the keys whose time has come.
    void type_due(double now) {
        const std::vector<Typed>& keys = options_.keys;
        for (; next_keys_ < keys.size() && (now - start_) * 1000 >= keys[next_keys_].ms; ++next_keys_) {
            if (write(keys_to_, keys[next_keys_].keys.data(), keys[next_keys_].keys.size()) < 0)
                next_keys_ = keys.size() - 1;  // nobody reads them any more
            if (options_.input == Input::kPipeEndsAtLast && next_keys_ + 1 == keys.size()) {
                close(keys_to_);
                keys_to_ = -1;
            }
        }
    }

    const ChildOptions& options_;
    ChildRun& run_;
    pid_t pid_ = -1;
    int status_ = 0;
    double start_ = 0;
    int keys_to_ = -1;        // the pipe or the terminal the keys go to
    int outs_[2] = {-1, -1};  // stdout (or the terminal), stderr apart
    size_t next_keys_ = 0;
};

}  // namespace child_detail

// Runs argv[0] (looked up on PATH) in `dir` as `options` say.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& dir,
                          const ChildOptions& options = {}) {
    ChildRun run;
    child_detail::Child child(options, run);
    if (child.start(argv, dir))
        child.supervise();
    return run;
}

}  // namespace common_test
