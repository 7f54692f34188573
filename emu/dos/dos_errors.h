// DOS error codes as int 21h returns them in AX with CF set.
#pragma once
#include <cstdint>

namespace emu {
namespace doserr {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kArenaTrashed = 7;
constexpr uint16_t kNoMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
constexpr uint16_t kBadFormat = 11;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kFailedInt24 = 83;  // the critical-error handler answered Fail
}  // namespace doserr
}  // namespace emu
