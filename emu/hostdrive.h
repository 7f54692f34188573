// Drive C: as a directory of the host. DOS names are upper-cased 8.3 names;
// an existing host entry matches whatever its case.
#pragma once
#include <string>

namespace emu {

class HostDrive {
public:
    explicit HostDrive(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }

    // Turns a DOS path ("C:\DIR\NAME.EXT", "NAME.EXT", "..\X") into a host
    // path. Returns 0, or the DOS error: 2 (file not found) never here,
    // 3 (path not found: bad drive or missing directory).
    int resolve(const std::string& dos_path, std::string* host) const;

    // Current directory, without drive or leading backslash ("" = root).
    const std::string& cwd() const { return cwd_; }
    int chdir(const std::string& dos_path);

    // Normalises one 8.3 component: upper case, name cut to 8, extension to 3.
    static std::string component(const std::string& c);

private:
    std::string root_;
    std::string cwd_;
};

}  // namespace emu
