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

std::string Failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

bool WriteAll(int fd, const uint8_t* p, size_t n) {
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

// A device or pipe takes the bytes as they come: nothing to rename.
bool WriteDirectly(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Failure(path, errno);
        return false;
    }
    bool ok = WriteAll(fd, data, size);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        error = Failure(path, err);
    return ok;
}

// The file a write to `path` ends up in: a symbolic link is followed, so the
// rename replaces the file it points to and the link stays.
std::string Target(const std::string& path) {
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

}  // namespace

ReadResult ReadFileChunks(const std::string& path, uint64_t limit,
                          const std::function<void(const uint8_t*, size_t)>& take, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Failure(path, errno);
        return ReadResult::kFailed;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            error = Failure(path, EISDIR);
            return ReadResult::kFailed;
        }
        if (S_ISREG(st.st_mode) && (uint64_t)st.st_size > limit) {
            ::close(fd);
            return ReadResult::kTooLarge;
        }
    }
    uint8_t buf[1 << 16];
    uint64_t total = 0;
    for (;;) {
        ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            error = Failure(path, errno);
            ::close(fd);
            return ReadResult::kFailed;
        }
        if (k == 0)
            break;
        if (total + (uint64_t)k > limit) {
            ::close(fd);
            return ReadResult::kTooLarge;
        }
        total += (uint64_t)k;
        take(buf, (size_t)k);
    }
    ::close(fd);
    return ReadResult::kDone;
}

bool WriteFileWhole(const std::string& path, const void* data, size_t size, std::string& error) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::string target = Target(path);
    struct stat old;
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        error = Failure(path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(old.st_mode))
        return WriteDirectly(path, bytes, size, error);

    // A short name beside the target: the target's own name may already be
    // as long as the file system allows.
    size_t slash = target.find_last_of('/');
    std::string tmp = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".kep-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = Failure(path, errno);
        return false;
    }
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the one a new file gets.
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        error = Failure(path, err);
    }
    return ok;
}

}  // namespace kepconv
