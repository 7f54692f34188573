// The layout of a test run's drives on the host: drive X: is the directory
// "x" of the run's directory, and a DOS path names a file below it.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Every file on the drives `letters` ("CD"), by upper-case DOS path
// ("C:\\SUB\\A.SCN"), with its bytes.
inline std::map<std::string, std::vector<uint8_t>> drive_files(const std::filesystem::path& root,
                                                               const std::string& letters) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (char letter : letters) {
        std::filesystem::path base = drive_dir(root, letter);
        for (auto& e : std::filesystem::recursive_directory_iterator(base)) {
            if (!e.is_regular_file())
                continue;
            std::string dos = std::string(1, letter) + ":\\" + std::filesystem::relative(e.path(), base).string();
            std::replace(dos.begin(), dos.end(), '/', '\\');
            std::transform(dos.begin(), dos.end(), dos.begin(), [](unsigned char c) { return (char)std::toupper(c); });
            std::ifstream in(e.path(), std::ios::binary);
            files[dos] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

}  // namespace common_test
