#include "host_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kepconv {

namespace {

std::string failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            if (k == 0)
                errno = ENOSPC;
            return false;
        }
        p += k;
        n -= (size_t)k;
    }
    return true;
}

// Closes `fd` after a write: a failed close fails a write that had gone
// well, its error the one reported.
void close_written(int fd, bool& ok, int& err) {
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
}

// A device or pipe takes the bytes as they come: nothing to rename.
bool write_directly(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = failure(path, errno);
        return false;
    }
    bool ok = write_all(fd, data, size);
    int err = errno;
    close_written(fd, ok, err);
    if (!ok)
        error = failure(path, err);
    return ok;
}

// The file a write to `path` ends up in: a symbolic link is followed, so the
// rename replaces the file it points to and the link stays.
std::string write_target(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;  // a dangling link: replaced by the file
    std::string target = real;
    std::free(real);
    return target;
}

// The mkstemp template beside `target`, under a short name: the target's
// own name may already be as long as the file system allows.
std::string temporary_template(const std::string& target) {
    size_t slash = target.find_last_of('/');
    return (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".kep-XXXXXX";
}

// mkstemp makes the file private: it gets the mode of the file it replaces
// (`old`), or the one a new file gets (`old` null).
mode_t replacement_mode(const struct stat* old) {
    if (old)
        return old->st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes a temporary file beside `target` and renames it over `target`
// once every byte is on disk; on any failure the temporary file goes and
// `target` stays as it was. `old`: the regular file replaced, or null.
bool replace_file(const std::string& path, const std::string& target, const struct stat* old, const uint8_t* bytes,
                  size_t size, std::string& error) {
    std::string tmp = temporary_template(target);
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = failure(path, errno);
        return false;
    }
    bool ok = ::fchmod(fd, replacement_mode(old)) == 0 && write_all(fd, bytes, size) && ::fsync(fd) == 0;
    int err = errno;
    close_written(fd, ok, err);
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        error = failure(path, err);
    }
    return ok;
}

// Before a byte is read: a directory is refused, and so is a regular file
// larger than `limit` (kTooLarge); kDone to go on reading.
ReadResult check_before_reading(int fd, const std::string& path, uint64_t limit, std::string& error) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return ReadResult::kDone;
    if (S_ISDIR(st.st_mode)) {
        error = failure(path, EISDIR);
        return ReadResult::kFailed;
    }
    if (S_ISREG(st.st_mode) && (uint64_t)st.st_size > limit)
        return ReadResult::kTooLarge;
    return ReadResult::kDone;
}

// Reads `fd` to its end a chunk at a time, stopping before `take` would see
// more than `limit` bytes (kTooLarge).
ReadResult read_to_end(int fd, const std::string& path, uint64_t limit,
                       const std::function<void(const uint8_t*, size_t)>& take, std::string& error) {
    uint8_t buf[1 << 16];
    uint64_t total = 0;
    for (;;) {
        ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            error = failure(path, errno);
            return ReadResult::kFailed;
        }
        if (k == 0)
            return ReadResult::kDone;
        if (total + (uint64_t)k > limit)
            return ReadResult::kTooLarge;
        total += (uint64_t)k;
        take(buf, (size_t)k);
    }
}

}  // namespace

ReadResult read_file_chunks(const std::string& path, uint64_t limit,
                            const std::function<void(const uint8_t*, size_t)>& take, std::string& error) {
    bool standard_input = path == "-";
    const std::string& name = standard_input ? "standard input" : path;
    int fd = standard_input ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = failure(name, errno);
        return ReadResult::kFailed;
    }
    ReadResult result = check_before_reading(fd, name, limit, error);
    if (result == ReadResult::kDone)
        result = read_to_end(fd, name, limit, take, error);
    ::close(fd);
    return result;
}

bool write_file_whole(const std::string& path, const void* data, size_t size, std::string& error) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::string target = write_target(path);
    struct stat old;
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        error = failure(path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(old.st_mode))
        return write_directly(path, bytes, size, error);
    return replace_file(path, target, exists ? &old : nullptr, bytes, size, error);
}

}  // namespace kepconv
