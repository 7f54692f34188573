// Runs DOS programs in headless DOSBox: fixtures on mounted host
// directories, keys from KEYFEED.
#pragma once
#include "tests/dosbox/dos_run.h"

namespace dosbox_test {

// `programs` maps the names a RunSetup may use (e.g. "KEPVIEW.EXE") to host
// paths; `keyfeed` is the host path of KEYFEED.EXE.
std::unique_ptr<Backend> make_dosbox_backend(std::map<std::string, std::string> programs, std::string keyfeed);

}  // namespace dosbox_test
