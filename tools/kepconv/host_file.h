// The host tools' files: inputs read a chunk at a time up to a size bound,
// outputs written whole or not at all. Errors come back as one line naming
// the file ("KEP.SCN: No such file or directory").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kepconv {

enum class ReadResult { kDone, kFailed, kTooLarge };

// Reads `path` from the start and hands every chunk to `take`. A file of
// more than `limit` bytes is refused (kTooLarge, `error` unset) before
// `take` has seen more than `limit` bytes: a regular file by its size, a
// device or pipe (/dev/zero) once it has given more. A directory is refused
// as one.
// "-" is standard input (named so in errors).
ReadResult read_file_chunks(const std::string& path, uint64_t limit,
                            const std::function<void(const uint8_t*, size_t)>& take, std::string& error);

// Writes `size` bytes to `path`, whole or not at all. A regular file (new,
// or replacing one, whose permissions it keeps; through a symbolic link, the
// file it points to) is written as a temporary file in the same directory
// under a short name, then renamed over `path` once every byte is on disk.
// A device or pipe (/dev/full, /dev/stdout) is written directly, every
// write and the close checked.
bool write_file_whole(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace kepconv
