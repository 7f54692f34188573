// Drives as directories of the host. DOS names are upper-cased 8.3 names.
// Each visible host entry has exactly one DOS name, bound to it the first
// time DOS looks into its directory and kept for the drive's life: an 8.3
// host name in any case stands for itself upper-cased; every other name,
// and an 8.3 name whose upper-case form another entry already has ("a.txt"
// beside "A.TXT"), gets an alias: the first six characters that DOS allows,
// "~" and a number, and the first three of the last extension
// ("Long name.text" is LONGNA~1.TEX). Within one look the numbers go in
// the order of the host names; a number once given is never given again
// in that directory, so an alias names its file while the machine lives,
// also after a REN or a DEL of its neighbours, and a freed alias never
// comes to name another file. Names that start with a dot are the host's
// hidden files: DOS neither sees them nor can make one.
//
// An alias is a view of a host file: a DOS name bound to a host file keeps
// naming it, also after the file was erased. A program that saves by
// writing a new file, erasing the old one and renaming the new one to the
// old name (or that creates the file anew under that name) leaves the host
// file under its own name and case: "Session shots.scn" stays "Session
// shots.scn", not SESSIO~1.SCN.
//
// Names in paths are DOS's: a name longer than 8.3 is cut as DOS cuts it
// (VERYLONGNAME.TXT is VERYLONG.TXT), except where the whole name is a
// host file's: the cut would reach another file (or none) instead of the
// one named, so the path names no file (error 2 for the last name, 3 for a
// directory). A wildcard pattern DOS would cut is refused (2). A name with a
// second dot or a leading one is no DOS name (error 3). A directory's path
// (without the drive and its first backslash) has at most 63 characters,
// DOS's 64-byte current directory with its NUL: a path through a deeper
// directory is not found (error 3), and CD and MD go no deeper.
// Every drive keeps its own current directory, and one drive is the
// current drive, as in DOS.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emu {

// One drive: a host directory and the drive's current directory.
class HostDrive {
public:
    explicit HostDrive(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }

    // A directory's path without the drive and first backslash: at most
    // this long (DOS's 64-byte current directory, its NUL included).
    static constexpr size_t kMaxDirPath = 63;

    // Turns a path on this drive, its drive letter already taken off
    // ("\DIR\NAME.EXT", "NAME.EXT", "..\X"), into a host path. Returns 0,
    // 2 (a last name that DOS would cut onto another file) or 3 (path not
    // found: a missing or too deep directory, a bad name). With `is_dir`
    // the path names a directory, which must itself keep DOS's limit (MD).
    int resolve(const std::string& path, std::string* host, bool is_dir = false) const;
    // The DOS name of the path component `c` in host directory `dir`: cut
    // to 8.3 as DOS cuts it. Returns 0, 2 (the whole name is a host file's,
    // which the cut would not reach) or 3 (no DOS name: a leading or second
    // dot, a character DOS refuses). Wildcards are allowed (find first): a
    // wildcard pattern DOS would cut is refused (2).
    int dos_component(const std::string& dir, const std::string& c, std::string* dos) const;

    // Current directory, without drive or leading backslash ("" = root).
    const std::string& cwd() const { return cwd_; }
    int chdir(const std::string& path);

    // Normalises one 8.3 component as DOS does: upper case, name cut to 8,
    // extension to 3 (for a program's own name; paths go through resolve).
    static std::string component(const std::string& c);
    // Whether a host name is an 8.3 name DOS can use as it is (any case).
    static bool is_dos_name(const std::string& name);
    // The DOS name a fresh drive gives the entry `name` of the host
    // directory `dir`: the name upper-cased, or its alias; "" for a hidden
    // name (".x").
    static std::string dos_name(const std::string& dir, const std::string& name);
    // The entries of the host directory `dir` that DOS sees, in the order of
    // their host names: {DOS name, host name}, without "." and "..".
    struct Entry {
        std::string dos, host;
    };
    std::vector<Entry> list(const std::string& dir) const;

private:
    // The DOS names bound in one host directory, both ways.
    struct Names {
        std::map<std::string, std::string> dos_of;   // host name -> DOS name
        std::map<std::string, std::string> host_of;  // DOS name -> host name
        void bind(const std::string& host, const std::string& dos);
        void bind_new(const std::vector<std::string>& entries);
        std::string alias(const std::string& host) const;
    };
    // The names of `dir` with every entry there now bound; `seen` gets
    // the entries as they were read.
    Names& names(const std::string& dir, std::vector<std::string>* seen = nullptr) const;
    std::string match_entry(const std::string& dir, const std::string& name) const;
    int host_components(const std::vector<std::string>& parts, std::string* host, std::vector<std::string>* dos) const;
    int walk(const std::string& path, std::string* host, std::vector<std::string>* dos, bool is_dir) const;

    std::string root_;
    std::string cwd_;
    // Host directory -> its names, for the drive's life.
    mutable std::map<std::string, Names> names_;
};

// Drive letters A: to Z: (numbers 0 to 25); C: is the boot drive and the
// current one at power-on.
class Drives {
public:
    static constexpr int kLetters = 26;
    static constexpr int kBootDrive = 2;

    // Maps drive `n` to a host directory (again: a fresh current directory).
    void map(int n, const std::string& root);
    HostDrive* drive(int n) { return valid(n) ? slots_[n].get() : nullptr; }
    const HostDrive* drive(int n) const { return valid(n) ? slots_[n].get() : nullptr; }
    bool valid(int n) const { return n >= 0 && n < kLetters && slots_[n]; }

    int current() const { return current_; }
    bool select(int n);  // false, and nothing changes, for a drive that is not there
    // Drive letters DOS reports through 0Eh: LASTDRIVE, E: unless a drive
    // further up is mapped.
    int last_drive() const;

    // Resolves a full DOS path ("D:\DIR\X", "D:X", "\X", "X"): the drive
    // letter, or the current drive, then that drive's current directory.
    // Returns 0, or 3 for a letter that names no drive. `drive` gets the
    // drive number.
    int resolve(const std::string& dos_path, std::string* host, int* drive = nullptr, bool is_dir = false) const;
    // CD: changes the current directory of the drive the path names,
    // not the current drive.
    int chdir(const std::string& dos_path);

    // The host's calls: a DOS path without a drive letter names a file on
    // C:, whatever drive the last program made current. "" for a path on
    // no drive.
    std::string host_path(const std::string& dos_path) const;
    void write_file(const std::string& dos_path, const std::string& bytes) const;
    std::string read_file(const std::string& dos_path) const;
    bool file_exists(const std::string& dos_path) const;

private:
    // Takes a drive letter off `path`: the drive number, or -1 for a letter
    // that names no drive.
    int split_drive(std::string* path) const;

    std::array<std::unique_ptr<HostDrive>, kLetters> slots_;
    int current_ = kBootDrive;
};

}  // namespace emu
