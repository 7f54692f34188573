// Shared by kepconv's tests: a scratch directory, running the command line
// in-process, files as byte strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "cli.h"

namespace kepconv_test {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        std::string t = (fs::temp_directory_path() / "kepconv-XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    ~ScratchDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

struct Result {
    int status;
    std::string out, err;
};

inline Result run_cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = kepconv::run_kepconv(args, out, err);
    return {status, out.str(), err.str()};
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<uint8_t> to_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// "line 1" to "line N", each ended by `eol`.
inline std::string numbered_lines(int from, int to, const char* eol = "\n") {
    std::string s;
    for (int i = from; i <= to; i++)
        s += "line " + std::to_string(i) + eol;
    return s;
}

// A SAUCE record: character art of type ANSi, `comments` comment lines,
// flags byte `flags` (bit 0: bright backgrounds).
inline std::string sauce_record(int comments = 0, uint8_t flags = 0) {
    std::string s = "SAUCE00" + std::string(121, ' ');
    s[94] = 1, s[95] = 1, s[104] = (char)comments, s[105] = (char)flags;
    return s;
}

// One row of a screen as a string of its character bytes.
inline std::string row_chars(const kepconv::Screen& s, int row) {
    std::string r;
    for (int c = 0; c < kepconv::kCols; c++)
        r += (char)s.character(row, c);
    return r;
}

// A row as its characters up to the last one that is not a space.
inline std::string row_text(const kepconv::Screen& s, int row) {
    std::string r = row_chars(s, row);
    return r.substr(0, r.find_last_not_of(' ') + 1);
}

}  // namespace kepconv_test
