#include "capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kepconv {

Capture SplitCapture(const std::vector<uint8_t> &file)
{
    Capture c;
    c.file_bytes = file.size();
    c.short_bytes = file.size() % kScreenBytes;
    for (size_t at = 0; at < file.size(); at += kScreenBytes) {
        Screen s;
        size_t n = std::min(kScreenBytes, file.size() - at);
        std::copy(file.begin() + at, file.begin() + at + n, s.bytes.begin());
        c.screens.push_back(s);
    }
    return c;
}

std::vector<uint8_t> JoinScreens(const std::vector<Screen> &screens)
{
    std::vector<uint8_t> out;
    out.reserve(screens.size() * kScreenBytes);
    for (const Screen &s : screens)
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
}

namespace {

std::string Failure(const std::string &path, int err) { return path + ": " + std::strerror(err); }

bool WriteAll(int fd, const uint8_t *p, size_t n)
{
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

}  // namespace

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    data.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Failure(path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = Failure(path, EISDIR);
        return false;
    }
    uint8_t buf[65536];
    for (;;) {
        ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            error = Failure(path, errno);
            ::close(fd);
            return false;
        }
        if (k == 0)
            break;
        data.insert(data.end(), buf, buf + k);
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &data, std::string &error)
{
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = Failure(path, errno);
        return false;
    }
    // mkstemp makes the file private; give it the mode a new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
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
