#include "dosrun/options.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dosrun/terminal.h"
#include "emu/chips/host_file.h"

namespace dosrun {

namespace {

struct Option;
using Setter = std::string (*)(Options&, const std::string& value, const Option& self);

struct Option {
    const char* name;     // "--profile"
    const char* value;    // "NAME"; nullptr: a flag without a value
    const char* allowed;  // the values it takes (for --help and errors), or nullptr
    const char* help;
    Setter set;  // "" or what is wrong with the value
};

// The answer to a value that is not one of the row's values.
std::string not_allowed(const Option& self) { return std::string("give one of: ") + self.allowed; }

// --chip, --trace: files the session writes at its end, checked now.
// "" or why it cannot be written.
std::string check_output_file(const std::string& path) {
    if (path.empty())
        return "give a file name";
    return check_replaceable(path);
}

// The chip kinds for messages: "24c01, 24c02, ..., pic16f84a".
std::string chip_kinds() {
    std::string k = ChipKinds();
    for (size_t i; (i = k.find('|')) != std::string::npos;)
        k.replace(i, 1, ", ");
    return k;
}

// --chip KIND=FILE: the chip of that kind (any case), with FILE's contents
// when FILE holds any; a missing or empty FILE is a blank chip, the file
// made at the end.
std::string set_chip(Options& o, const std::string& v) {
    if (o.chip)
        return "--chip given twice: one chip sits behind the programmer";
    size_t eq = v.find('=');
    std::string kind = v.substr(0, eq);
    for (char& c : kind)
        c = char(tolower((unsigned char)c));
    if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
        return "give KIND=FILE, KIND one of: " + chip_kinds();
    o.chip = make_chip(kind);
    if (!o.chip)
        return "no chip of kind " + v.substr(0, eq) + ": give one of: " + chip_kinds();
    o.chip_file = v.substr(eq + 1);
    std::string why = check_output_file(o.chip_file);
    if (!why.empty())
        return why;
    struct stat st;
    std::string error;
    if (stat(o.chip_file.c_str(), &st) == 0 && st.st_size > 0 && !o.chip->load_file(o.chip_file, &error))
        return error;
    return std::string();
}

// --max-seconds N: what the clock can honour, to the picosecond.
std::string set_max_seconds(Options& o, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !std::isfinite(d) || (errno && errno != ERANGE))
        return std::string("give a number of seconds greater than 0");
    if (d <= 0)
        return "give a number of seconds greater than 0";
    if (d < 1e-12)
        return "the emulated PC's clock counts picoseconds: give at least 0.000000000001";
    if (d > kMaxSeconds)
        return "give at most " + std::to_string(int64_t(kMaxSeconds)) + " seconds (104 days)";
    o.max_seconds = d;
    return std::string();
}

const struct {
    const char* name;
    Wiring wiring;
} kDevices[] = {
    {"programmer", Wiring::kReleases}, {"stuck-low", Wiring::kStuckLow},    {"stuck-high", Wiring::kStuckHigh},
    {"cts-on", Wiring::kCtsAlwaysOn},  {"cts-rts", Wiring::kCtsFollowsRts},
};

const Option kOptions[] = {
    {"--profile", "NAME", "at8 (default), 486dx2, p200",
     "the emulated PC's speed: an 8 MHz AT, a 486DX2-66, a Pentium 200",
     [](Options& o, const std::string& v, const Option& self) {
         return Profile::by_name(v, &o.profile) ? std::string() : not_allowed(self);
     }},
    {"--drive", "X=DIR", "X a letter A to Z, DIR an existing directory",
     "host directory DIR as drive X: (C: is the current directory unless given)",
     [](Options& o, const std::string& v, const Option&) {
         char x = v.size() >= 3 && v[1] == '=' ? char(toupper((unsigned char)v[0])) : 0;
         if (x < 'A' || x > 'Z')
             return std::string("give X=DIR, X a drive letter from A to Z");
         std::string dir = v.substr(2);
         if (!is_directory(dir))
             return "no such directory: " + dir;
         o.drives[x] = dir;
         return std::string();
     }},
    {"--com1", "DEVICE",
     "none (default), programmer, serial:DEVICE[,settle=MICROSECONDS][,lock=off], stuck-low, stuck-high, "
     "cts-on, cts-rts",
     "what is on COM1: the device programmer, a programmer on the host's serial port DEVICE (its lines "
     "in real time; CTS read settle microseconds after a change, default 10; lock=off: the lines as they "
     "come, without the program's timing, a test aid), or a faulty one (for tests)",
     [](Options& o, const std::string& v, const Option& self) {
         o.com1_given = true;
         if (v.compare(0, 7, "serial:") == 0) {
             o.serial.reset(new HostSerialSettings);
             std::string err = parse_host_serial(v, o.serial.get());
             o.com1 = "serial";
             return err;
         }
         o.serial.reset();
         if (v == "none") {
             o.com1 = v;
             return std::string();
         }
         for (auto& d : kDevices)
             if (v == d.name) {
                 o.com1 = v;
                 o.wiring = d.wiring;
                 return std::string();
             }
         return not_allowed(self);
     }},
    {"--trace", "FILE.vcd", nullptr,
     "write COM1's lines (DTR, RTS, TxD, CTS, VPP) as a VCD trace, put in place whole at the end",
     [](Options& o, const std::string& v, const Option&) {
         o.trace = v;
         return check_output_file(v);
     }},
    {"--chip", "KIND=FILE", "24c01, 24c02, 24c04, 24c08, 24c16, 24c01a, 24c02a, 24c04a, pic16f84a",
     "a chip behind the programmer on COM1 (implies --com1 programmer); FILE holds its contents "
     "(EEPROM: raw binary, PIC: Intel HEX), read at the start (missing or empty: a blank chip), "
     "replaced at the end; its broken timing and protocol rules go to stderr, each rule once with its "
     "count, first and worst breach",
     [](Options& o, const std::string& v, const Option&) { return set_chip(o, v); }},
    {"--violations-all", nullptr, nullptr, "with --chip: list every breach of a rule, not each rule once",
     [](Options& o, const std::string&, const Option&) {
         o.violations_all = true;
         return std::string();
     }},
    {"--timer-mode", "N", "3 (default), 2",
     "how the BIOS programs the interval timer's channel 0: mode 3, a square wave (most BIOSes), "
     "or mode 2, a rate generator (some)",
     [](Options& o, const std::string& v, const Option& self) {
         if (v != "3" && v != "2")
             return not_allowed(self);
         o.timer_mode = v[0] - '0';
         return std::string();
     }},
    {"--leaks", nullptr, nullptr,
     "at the end, list the interrupt vectors and DOS memory blocks that are not as at the start "
     "(what resident programs left behind)",
     [](Options& o, const std::string&, const Option&) {
         o.leaks = true;
         return std::string();
     }},
    {"--ctrl-c", "MODE", "break (default), key", "what Ctrl-C is: Ctrl-Break (int 1Bh), or the Ctrl-C key code",
     [](Options& o, const std::string& v, const Option& self) {
         if (v != "break" && v != "key")
             return not_allowed(self);
         o.ctrl_c_key = v == "key";
         return std::string();
     }},
    {"--max-seconds", "N", "seconds, from 0.000000000001 (a picosecond) to 9000000",
     "stop after N seconds of the PC's virtual time, to the instruction",
     [](Options& o, const std::string& v, const Option&) { return set_max_seconds(o, v); }},
    {"--speed", "SPEED", "real, max",
     "real: the profile's CPU in real time, the default on a terminal; max: as fast as this machine "
     "runs it, the default when stdout is not a terminal (virtual time is the same either way)",
     [](Options& o, const std::string& v, const Option& self) {
         if (v != "real" && v != "max")
             return not_allowed(self);
         o.speed = v == "real" ? Options::Speed::Real : Options::Speed::Max;
         return std::string();
     }},
    {"--screen", nullptr, nullptr,
     "print the final DOS screen as text after the end (always when stdout is not a terminal)",
     [](Options& o, const std::string&, const Option&) {
         o.screen = true;
         return std::string();
     }},
    {"--dos-name", "FILE", nullptr, "print the 8.3 name under which DOS sees host file FILE, and exit",
     [](Options& o, const std::string& v, const Option&) {
         if (v.empty())
             return std::string("an empty file name");
         o.dos_name_of = v;
         return std::string();
     }},
    {"--help", nullptr, nullptr, "show this help and exit (also -h)",
     [](Options& o, const std::string&, const Option&) {
         o.help = true;
         return std::string();
     }},
    {"--version", nullptr, nullptr, "show dosrun's version and exit",
     [](Options& o, const std::string&, const Option&) {
         o.version = true;
         return std::string();
     }},
};

constexpr size_t kHelpColumns = 80, kHelpIndent = 21;

// `head` in the first column, `text` after it in lines that end by column
// 80, each line after the first indented as far as the text (a head too
// long for its column on a line of its own).
void print_wrapped(const std::string& head, const std::string& text) {
    std::string line = "  " + head;
    if (line.size() >= kHelpIndent) {
        std::printf("%s\n", line.c_str());
        line.clear();
    }
    line.resize(kHelpIndent, ' ');
    size_t start = line.size();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.size() > start && line.size() + 1 + word.size() > kHelpColumns) {
            std::printf("%s\n", line.c_str());
            line = std::string(kHelpIndent, ' ');
        }
        line += (line.size() > kHelpIndent ? " " : "") + word;
    }
    std::printf("%s\n", line.c_str());
}

// Each option of the table with its help, and the values it takes.
void print_option_rows() {
    for (const Option& o : kOptions) {
        std::string head = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        print_wrapped(head, o.help);
        if (o.allowed)
            print_wrapped("", std::string(o.value) + ": " + o.allowed);
    }
}

// The directory of `path` resolved, with its file name: one spelling for
// the places a path may name ("./a", "sub/../a").
std::string resolved(const std::string& path) {
    size_t s = path.rfind('/');
    std::string dir = s == std::string::npos ? "." : s == 0 ? "/" : path.substr(0, s);
    char* real = realpath(dir.c_str(), nullptr);
    std::string r = real ? std::string(real) + "/" + path.substr(s + 1) : path;
    std::free(real);
    return r;
}

// Whether two paths name one file: the same file when both are there (any
// link to it), else the same place.
bool one_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved(a) == resolved(b);
}

// What the options together ask that cannot be: "" or the sentence.
std::string contradiction(const Options& o) {
    if (o.chip && o.com1_given && o.com1 != "programmer")
        return "--chip puts the chip behind the programmer on COM1: not with --com1 " +
               (o.serial ? std::string("serial:") + o.serial->device : o.com1);
    if (o.violations_all && !o.chip)
        return "--violations-all lists the breaches of a --chip: give one";
    if (o.chip && !o.trace.empty() && one_file(o.chip_file, o.trace))
        return "--chip " + o.chip_file + " and --trace " + o.trace +
               " are one file: the chip's contents would replace the trace; give two files";
    return std::string();
}

}  // namespace

void print_help() {
    std::printf("usage: dosrun [OPTION]... [PROGRAM [ARGS]...]\n"
                "Runs a DOS program (.COM, .EXE), or a batch file (.BAT) of programs, on the\n"
                "emulated PC in this terminal. PROGRAM is found as DOS finds it (NAME,\n"
                "NAME.COM, NAME.EXE, NAME.BAT) on drive C:; a path with '/' is a host file.\n"
                "Without PROGRAM (or with COMMAND) it gives the DOS prompt, C:\\>, where\n"
                "programs run one after another in one PC until EXIT.\n"
                "\nOptions:\n");
    print_option_rows();
    std::printf("\nKeys:\n"
                "  %-18s ends the session at once\n"
                "  %-18s Ctrl-Break for the program (--ctrl-c key: the Ctrl-C key);\n"
                "  %-18s in a batch file it then asks \"Terminate batch job (Y/N)?\"\n"
                "  %-18s Print Screen (PrtSc)\n"
                "  %-18s at the prompt: the rest of the last line, cancel the line\n"
                "\nThe prompt and batch files: programs, @, ECHO [ON|OFF|text], ECHO., REM,\n"
                "IF [NOT] ERRORLEVEL n | EXIST file | a==b, PAUSE, GOTO and :labels, CALL,\n"
                "%%0 to %%9, %%NAME%%, SET, PATH, VER, CLS, EXIT, DIR [/W], TYPE, CD, X:, COPY,\n"
                "DEL/ERASE, REN, MD, RD; files only on the drives, through the PC's DOS.\n"
                "Resident programs stay for the lines after. What a session printed stays\n"
                "on the terminal after it ends. Speaker tones ring the terminal's bell and\n"
                "are named on stderr.\n"
                "\nExit status: the program's exit code (of a session: the last program's, as\n"
                "DOS's ERRORLEVEL), or\n"
                "    2  the command line is wrong (the message names the option), also a --chip\n"
                "       or --trace file that could not be written at the end: nothing has run\n"
                "  123  the --chip or --trace file could not be written at the end after all (the\n"
                "       old file is left as it was)\n"
                "  124  the --max-seconds of virtual time ran out\n"
                "  125  the input ended while a program or the prompt waited for a key\n"
                "  126  not a DOS program (or one too large for memory), the emulated\n"
                "       processor stopped on an error, or the serial port of --com1 serial:\n"
                "       failed (an adapter unplugged)\n"
                "  127  no such program\n"
                "  130  ended with %s or SIGINT (143: SIGTERM, 129: SIGHUP)\n",
                kQuitKeyName, "Ctrl-C", "", kPrintScreenKeyName, "F3, Esc", kQuitKeyName);
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "dosrun: %s\nTry 'dosrun --help' for more.\n", what.c_str());
    return kExitUsage;
}

namespace {

// The row of an option given as NAME or NAME=VALUE; nullptr if none.
const Option* option_row(const std::string& name) {
    for (const Option& opt : kOptions)
        if (name == opt.name)
            return &opt;
    return nullptr;
}

// Takes the option at argv[*i] (and its value, which may be the next
// argument). Returns -1 to go on, else an exit code.
int take_option(int argc, char** argv, int* i, Options* o) {
    std::string arg = argv[*i] == std::string("-h") ? "--help" : argv[*i];
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    const Option* row = option_row(name);
    if (!row)
        return usage_error("unknown option '" + arg + "'");
    std::string value;
    if (row->value) {
        if (eq != std::string::npos)
            value = arg.substr(eq + 1);
        else if (*i + 1 < argc)
            value = argv[++*i];
        else
            return usage_error(name + " needs a value " + row->value +
                               (row->allowed ? std::string(" (") + row->allowed + ")" : ""));
    } else if (eq != std::string::npos) {
        return usage_error(name + " takes no value");
    }
    std::string err = row->set(*o, value, *row);
    if (!err.empty())
        return usage_error(name + (row->value ? " " + value : "") + ": " + err);
    return -1;
}

}  // namespace

// Parses the options before PROGRAM. Returns -1 to go on, else an exit code.
int parse_options(int argc, char** argv, Options* o, int* next) {
    int i = 1;
    for (; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--") {
            i++;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-')
            break;
        if (int code = take_option(argc, argv, &i, o); code >= 0)
            return code;
    }
    *next = i;
    std::string err = contradiction(*o);
    return err.empty() ? -1 : usage_error(err);
}

}  // namespace dosrun
