#include "emu/chips/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace emu {

namespace {

std::string dir_of(const std::string& path) {
    size_t s = path.rfind('/');
    if (s == std::string::npos)
        return ".";
    return s == 0 ? "/" : path.substr(0, s);
}

// A symbolic link stands for the file it points to: that file is
// replaced, the link kept.
std::string followed(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out = real;
    free(real);
    return out;
}

// Creates an empty temporary file next to `path`; its descriptor, or -1.
int make_temp(const std::string& path, std::string* temp) {
    // A short name of its own: the file's name may already be as long as
    // the file system allows.
    std::string t = dir_of(path) + "/.dosrun-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd >= 0)
        *temp = buf.data();
    return fd;
}

}  // namespace

std::string check_replaceable(const std::string& given) {
    if (given.empty() || given.back() == '/')
        return "not a file name: " + given;
    std::string path = followed(given);
    std::string dir = dir_of(path);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return "no such directory: " + dir;
    if (!S_ISDIR(st.st_mode))
        return dir + " is not a directory";
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return path + " is a directory";
        if (!S_ISREG(st.st_mode))
            return path + " is not a regular file";
        if (!(st.st_mode & S_IWUSR))
            return path + " is read-only";
        // Immutable and append-only files refuse to be opened for writing,
        // also to root; opening without truncating changes nothing.
        int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY);
        if (fd < 0)
            return path + " cannot be written (" + std::strerror(errno) + ")";
        ::close(fd);
    } else if (errno != ENOENT) {
        return path + ": " + std::strerror(errno);
    }
    std::string temp;
    int fd = make_temp(path, &temp);
    if (fd < 0)
        return "cannot create files in " + dir + " (" + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(temp.c_str());
    return "";
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::open(const std::string& path, std::string* error) {
    abandon();
    path_ = followed(path);
    failed_ = false;
    fd_ = make_temp(path, &temp_);
    if (fd_ < 0) {
        temp_.clear();
        *error =
            "cannot write " + path + ": cannot create a file in " + dir_of(path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool FileReplacement::write(const std::vector<uint8_t>& bytes, std::string* error) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = "cannot write " + path_ + " (" + std::strerror(n < 0 ? errno : ENOSPC) + ")";
            failed_ = true;
            return false;
        }
        done += size_t(n);
    }
    return fd_ >= 0;
}

bool FileReplacement::commit(std::string* error) {
    if (fd_ < 0 || failed_) {
        if (error->empty())
            *error = "cannot write " + path_;
        abandon();
        return false;
    }
    struct stat st;
    mode_t mode;
    if (stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const char* step = nullptr;
    int err = 0;
    if (fchmod(fd_, mode) != 0)
        step = "cannot set its mode", err = errno;
    else if (fsync(fd_) != 0)
        step = "cannot write it to the disk", err = errno;
    if (::close(fd_) != 0 && !step)
        step = "cannot write it to the disk", err = errno;
    fd_ = -1;
    if (!step && ::rename(temp_.c_str(), path_.c_str()) != 0)
        step = "cannot put it in place", err = errno;
    if (step) {
        *error = "cannot write " + path_ + ": " + step + " (" + std::strerror(err) + ")";
        abandon();
        return false;
    }
    temp_.clear();
    return true;
}

void FileReplacement::abandon() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FileReplacement f;
    return f.open(path, error) && f.write(bytes, error) && f.commit(error);
}

}  // namespace emu
