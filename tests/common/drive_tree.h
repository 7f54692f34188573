// The layout of a test run's drives on the host: drive X: is the directory
// "x" of the run's directory, and a DOS path names a file below it.
#pragma once
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>

namespace common_test {

inline std::filesystem::path drive_dir(const std::filesystem::path& root, char letter) {
    return root / std::string(1, (char)std::tolower((unsigned char)letter));
}

// "C:\\SUB\\A.SCN" -> <root>/c/SUB/A.SCN
inline std::filesystem::path host_path(const std::filesystem::path& root, const std::string& dos) {
    std::filesystem::path p = drive_dir(root, dos.at(0));
    std::stringstream ss(dos.substr(2));
    std::string part;
    while (std::getline(ss, part, '\\'))
        if (!part.empty())
            p /= part;
    return p;
}

}  // namespace common_test
