// Runs the scenario table on the emulated PC (emu::Machine): fixtures on
// its drive C:, the key script fed at every key wait, shots taken there.
#pragma once
#include "tests/dosbox/dos_run.h"

namespace viewer_test {

std::unique_ptr<dosbox_test::Backend> make_emu_backend(std::map<std::string, std::string> programs);

}  // namespace viewer_test
