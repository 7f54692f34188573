// Drives as directories of the host. DOS names are upper-cased 8.3 names;
// an existing host entry matches whatever its case. A host name that is no
// 8.3 name shows under an alias: the first six characters that DOS allows,
// "~" and a number, and the first three of the last extension
// ("Long name.text" is LONGNA~1.TEX), numbered in the order of the host
// names so that an alias stays the same while the directory does.
// Every drive keeps its own current directory, and one drive is the
// current drive, as in DOS.
//
// An alias is a view of a host file: a name the session has used for a
// host file under an alias, or under an 8.3 name in another case, keeps
// naming that host file, also after the file was erased. A program that
// saves by writing a new file, erasing the old one and renaming the new
// one to the old name (or that creates the file anew under that name)
// leaves the host file under its own name and case: "Session shots.scn"
// stays "Session shots.scn", not SESSIO~1.SCN.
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

    // Turns a path on this drive, its drive letter already taken off
    // ("\DIR\NAME.EXT", "NAME.EXT", "..\X"), into a host path. Returns 0,
    // or 3 (path not found: a missing directory or a bad name).
    int resolve(const std::string& path, std::string* host) const;

    // Current directory, without drive or leading backslash ("" = root).
    const std::string& cwd() const { return cwd_; }
    int chdir(const std::string& path);

    // Normalises one 8.3 component: upper case, name cut to 8, extension to 3.
    static std::string component(const std::string& c);
    // Whether a host name is an 8.3 name DOS can use as it is (any case).
    static bool is_dos_name(const std::string& name);
    // The DOS name of the entry `name` of the host directory `dir`: the
    // name upper-cased, or its alias; "" for a hidden name (".x").
    static std::string dos_name(const std::string& dir, const std::string& name);
    // The entries of the host directory `dir` that DOS sees, in the order of
    // their host names: {DOS name, host name}, without "." and "..".
    struct Entry {
        std::string dos, host;
    };
    static std::vector<Entry> list(const std::string& dir);

private:
    std::string match_entry(const std::string& dir, const std::string& name) const;

    std::string root_;
    std::string cwd_;
    // "host dir/DOS NAME" -> the host name it stood for, for the names that
    // differ from their host names.
    mutable std::map<std::string, std::string> known_;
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
    int resolve(const std::string& dos_path, std::string* host, int* drive = nullptr) const;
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
