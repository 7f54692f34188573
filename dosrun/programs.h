// Finding programs as DOS finds them: NAME, NAME.COM, NAME.EXE, NAME.BAT
// on the machine's drives, or a host file.
#pragma once
#include <string>

#include "emu/machine/machine.h"

namespace dosrun {

using namespace emu;

enum class Lookup { Found, NotFound, Directory };

struct Program {
    std::string run_as;  // what Machine::run takes: a DOS path, or a host path with '/'
    std::string host;    // the host file
    std::string name;    // its file name, for the checks and messages
};

// A DOS path on the machine's drives: NAME as given when it has an
// extension, else NAME.COM, NAME.EXE, NAME.BAT.
Lookup find_on_drives(Machine& m, const std::string& name, Program* out);
// The command line's PROGRAM: a host path when it has '/', or a plain name
// of a host file here that drive C: does not have; else a DOS path.
Lookup find_program(Machine& m, const std::string& name, Program* out);

}  // namespace dosrun
