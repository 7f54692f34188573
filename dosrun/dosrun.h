// What dosrun's parts share: its own exit codes and the host file checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/machine/io_device.h"

namespace dosrun {

using namespace emu;

// Exit codes of dosrun's own (any other is the program's).
constexpr int kExitUsage = 2;
constexpr int kExitNotSaved = 123;  // the chip file or the trace could not be written
constexpr int kExitTimeUp = 124;
constexpr int kExitInputEnded = 125;
constexpr int kExitCannotRun = 126;
constexpr int kExitNotFound = 127;
constexpr int kExitQuit = 130;  // Ctrl-]; 128 + n for signal n

constexpr size_t kMaxTail = 126;  // characters of a command tail DOS keeps
// The longest --max-seconds: its picoseconds and the time before it fit
// the clock's 64 bits with room to spare.
constexpr double kMaxSeconds = 9e6;

// "0.100000000": virtual time in seconds, to the nanosecond.
std::string seconds_text(Picos t);
bool is_directory(const std::string& p);
bool is_file(const std::string& p);
bool read_host_file(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace dosrun
