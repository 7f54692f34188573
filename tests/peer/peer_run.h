// Running a peer program (PonyProg, gpasm, srec_cat, srec_cmp, gpsim, our
// dosrun) from a test through the tests' runner (tests/common/
// child_process.h): stdin closed, stdout and stderr together; the fake
// port's violations; a scratch directory.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/child_process.h"

namespace peer_test {

using common_test::Signals;
using PeerRun = common_test::ChildRun;

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

// `size` bytes that differ from cell to cell, and with `seed` from chip
// to chip and test to test (a linear congruential sequence).
inline std::string pattern_bytes(unsigned size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed ^ size;
    for (unsigned i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// The full path of `program` found on PATH, or "" (a test then skips).
inline std::string find_program(const std::string& program) {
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

// Runs argv[0] (looked up on PATH) in `dir` with `env` ("NAME=value")
// added to this process's environment, stdin closed, stdout and stderr
// together.
inline PeerRun run(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
                   double limit_seconds, Signals signals = {}) {
    common_test::ChildOptions options;
    options.env = env;
    options.limit_seconds = limit_seconds;
    options.signals = signals;
    PeerRun run = common_test::run_child(argv, dir, options);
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

inline Violations read_violations(const std::string& path) {
    Violations v;
    v.text = read_file(path);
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
