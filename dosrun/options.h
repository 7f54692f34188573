// dosrun's command line. The options are one table (kOptions in
// options.cpp): a row names the option, its value, the values it allows and
// what it does; --help is made from it, and a wrong value is answered with
// the row's allowed values.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "dosrun/dosrun.h"
#include "emu/chips/chip.h"
#include "emu/devices/host_serial.h"
#include "emu/chips/programmer_target.h"
#include "emu/machine/profile.h"

namespace dosrun {

struct Options {
    Profile profile = Profile::at8();
    std::map<char, std::string> drives{{'C', "."}};
    std::string com1 = "none";
    bool com1_given = false;  // --com1 on the command line
    Wiring wiring = Wiring::kReleases;
    std::unique_ptr<HostSerialSettings> serial;  // --com1 serial:DEVICE
    std::string trace;
    std::unique_ptr<Chip> chip;  // --chip: behind the programmer on COM1
    std::string chip_file;
    bool violations_all = false;  // --violations-all: every breach, not each rule once
    int timer_mode = 3;
    bool leaks = false;
    bool ctrl_c_key = false;
    double max_seconds = 0;
    enum class Speed { Auto, Real, Max } speed = Speed::Auto;
    bool screen = false;
    bool help = false, version = false;
    std::string dos_name_of;  // --dos-name: print and exit
};

void print_help();
// Says what is wrong on stderr; returns kExitUsage.
int usage_error(const std::string& what);
// Parses the options before PROGRAM. Returns -1 to go on, else an exit code.
int parse_options(int argc, char** argv, Options* o, int* next);

}  // namespace dosrun
