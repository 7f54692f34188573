// Running a peer program (PonyProg, gpasm, srec_cat, srec_cmp, gpsim, our
// dosrun) from a test: in a directory, with extra environment, stdin
// closed, stdout and stderr together, under a wall-clock limit after which
// the whole process group is killed. A run never hangs a test.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace peer_test {

struct PeerRun {
    int code = -1;  // exit status; -1 when killed or not started
    bool timed_out = false;
    double seconds = 0;  // wall time
    std::string output;  // stdout and stderr as they came
    bool ok() const { return code == 0 && !timed_out; }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

// The full path of `program` found on PATH, or "" (a test then skips).
inline std::string FindProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

inline double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Signals sent to a running program: `signal` `count` times, 100 ms
// apart, once `delay` seconds have passed (signal 0: none).
struct Signals {
    int signal = 0, count = 0;
    double delay = 0;
};

// Runs argv[0] (looked up on PATH) in `dir` with `env` ("NAME=value")
// added to this process's environment.
inline PeerRun Run(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
                   double limit_seconds, Signals signals = {}) {
    PeerRun run;
    std::string log = dir + "/.peer-output.txt";
    double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0, sent = 0;
    double next_signal = start + signals.delay;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        double now = Now();
        if (signals.signal && sent < signals.count && now >= next_signal) {
            kill(pid, signals.signal);
            ++sent;
            next_signal = now + 0.1;
        }
        if (now - start > limit_seconds) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timed_out = true;
            break;
        }
        usleep(10000);
    }
    run.seconds = Now() - start;
    if (!run.timed_out && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.output = ReadFile(log);
    if (run.timed_out)
        run.output += "\n[killed after " + std::to_string(int(limit_seconds)) + " s]\n";
    return run;
}

// The fake port's violations file: "N violations" and "M at DTR and RTS
// changed at once" (violations a call changing DTR and RTS together made:
// the order the chip sees them in is the model's convention).
struct Violations {
    int total = -1, at_once = 0;
    std::string text;
    int ours() const { return total < 0 ? -1 : total - at_once; }
};

inline Violations ReadViolations(const std::string& path) {
    Violations v;
    v.text = ReadFile(path);
    size_t end = v.text.rfind(" violations\n");
    if (end == std::string::npos)
        return v;
    size_t start = v.text.rfind('\n', end);
    v.total = std::stoi(v.text.substr(start == std::string::npos ? 0 : start + 1));
    size_t at = v.text.rfind(" at DTR and RTS changed at once");
    if (at != std::string::npos) {
        size_t s = v.text.rfind('\n', at - 1);
        v.at_once = std::stoi(v.text.substr(s + 1));
    }
    return v;
}

// A fresh directory under /tmp, removed by the destructor.
class TempDir {
public:
    explicit TempDir(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~TempDir() {
        if (!path_.empty() && !getenv("PEER_KEEP"))
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace peer_test
