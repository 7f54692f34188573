// The kepconv command line, callable in-process (tests) and from main().
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kepconv {

// Exit status: 0 done, 1 a file could not be read, written or converted,
// 2 bad usage.
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

int run_kepconv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kepconv
