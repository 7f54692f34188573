// The user's host files that dosrun writes (a chip's contents, a trace):
// checked before the session starts, then replaced whole. A new version is
// written to a temporary file in the same directory and renamed over the
// old one only once it is complete, keeping the old file's permissions, so
// that a failed write leaves the old file exactly as it was. A symbolic
// link is kept: the file it points to is replaced.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

// Whether `path` can be replaced at the end: its directory exists and takes
// new files, and the file, when it is there, is a regular file that is not
// read-only, immutable or append-only. "" when it can, else the reason
// ("no such directory: x", "x is read-only", ...). Creates nothing that
// stays.
std::string check_replaceable(const std::string& path);

// A new version of a host file being written: a temporary file next to it
// until commit() renames it over the file.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // abandons an uncommitted one
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file for `path`. False with the reason.
    bool open(const std::string& path, std::string* error);
    const std::string& temp_path() const { return temp_; }
    // Makes the temporary file, written completely (by write() or through
    // temp_path()), the file: synced, with the old file's mode (a new file:
    // 0666 less the umask), then renamed. False with the reason, the old
    // file left as it was and the temporary file removed.
    bool write(const std::vector<uint8_t>& bytes, std::string* error);
    bool commit(std::string* error);
    // Removes the temporary file.
    void abandon();

private:
    std::string path_, temp_;
    int fd_ = -1;
    bool failed_ = false;
};

// open(), write(), commit() in one.
bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace emu
