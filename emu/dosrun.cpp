// dosrun: runs a DOS program, or a batch file of programs, on the emulated
// PC in the user's terminal.
//
//   dosrun [OPTION]... [PROGRAM [ARGS]...]
//
// The options are one table (kOptions below): a row names the option, its
// value, the values it allows and what it does; --help is made from it, and
// a wrong value is answered with the row's allowed values.
//
// PROGRAM is found as DOS finds it (NAME, NAME.COM, NAME.EXE, NAME.BAT) on
// drive C:, the current directory unless --drive C=DIR says otherwise; a
// path with '/' is a host file. A .BAT runs as a session (session.h): its
// programs one after another in one machine; no PROGRAM (or COMMAND) gives
// the DOS prompt, a session the user types.
//
// Keys come from the terminal in raw mode, or from stdin bytes when it is
// not a terminal. The screen is drawn on the terminal's alternate screen;
// the final DOS screen is printed as text after the end when stdout is not
// a terminal, or with --screen.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/chip.h"
#include "devices/host_file.h"
#include "devices/host_serial.h"
#include "devices/programmer_model.h"
#include "devices/programmer_target.h"
#include "devices/vcd_trace.h"
#include "dos_shell.h"
#include "hostdrive.h"
#include "loader.h"
#include "machine.h"
#include "session.h"
#include "terminal.h"

#ifndef KEP_VERSION
#define KEP_VERSION "unknown"
#endif

using namespace emu;

namespace {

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
std::string seconds_text(Picos t) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%09llu", (unsigned long long)(t / kPicosPerSecond),
                  (unsigned long long)(t % kPicosPerSecond / 1000));
    return text;
}

bool is_directory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool read_host_file(const std::string& path, std::vector<uint8_t>* bytes) {
    if (!is_file(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// ---------------------------------------------------------------------------
// Options.

struct Options {
    Profile profile = Profile::at8();
    std::map<char, std::string> drives{{'C', "."}};
    std::string com1 = "none";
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

struct Option;
using Setter = std::string (*)(Options&, const std::string& value, const Option& self);

struct Option {
    const char* name;     // "--profile"
    const char* value;    // "NAME"; nullptr: a flag without a value
    const char* allowed;  // the values it takes (for --help and errors), or nullptr
    const char* help;
    Setter set;           // "" or what is wrong with the value
};

// The answer to a value that is not one of the row's values.
std::string not_allowed(const Option& self) { return std::string("give one of: ") + self.allowed; }

// --chip, --trace: files the session writes at its end, checked now.
// "" or why it cannot be written.
std::string check_output_file(const std::string& path) {
    if (path.empty()) return "give a file name";
    return CheckReplaceable(path);
}

// The chip kinds for messages: "24c01, 24c02, ..., pic16f84a".
std::string chip_kinds() {
    std::string k = ChipKinds();
    for (size_t i; (i = k.find('|')) != std::string::npos;) k.replace(i, 1, ", ");
    return k;
}

// --chip KIND=FILE: the chip of that kind (any case), with FILE's contents
// when FILE holds any; a missing or empty FILE is a blank chip, the file
// made at the end.
std::string set_chip(Options& o, const std::string& v) {
    size_t eq = v.find('=');
    std::string kind = v.substr(0, eq);
    for (char& c : kind) c = char(tolower((unsigned char)c));
    if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
        return "give KIND=FILE, KIND one of: " + chip_kinds();
    o.chip = MakeChip(kind);
    if (!o.chip) return "no chip of kind " + v.substr(0, eq) + ": give one of: " + chip_kinds();
    o.chip_file = v.substr(eq + 1);
    std::string why = check_output_file(o.chip_file);
    if (!why.empty()) return why;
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
    if (d <= 0) return "give a number of seconds greater than 0";
    if (d < 1e-12) return "the emulated PC's clock counts picoseconds: give at least 0.000000000001";
    if (d > kMaxSeconds) return "give at most " + std::to_string(int64_t(kMaxSeconds)) + " seconds (104 days)";
    o.max_seconds = d;
    return std::string();
}

const struct {
    const char* name;
    Wiring wiring;
} kDevices[] = {
    {"programmer", Wiring::kReleases},  {"stuck-low", Wiring::kStuckLow}, {"stuck-high", Wiring::kStuckHigh},
    {"cts-on", Wiring::kCtsAlwaysOn},   {"cts-rts", Wiring::kCtsFollowsRts},
};

const Option kOptions[] = {
    {"--profile", "NAME", "at8 (default), 486dx2, p200", "the emulated PC's speed: an 8 MHz AT, a 486DX2-66, a Pentium 200",
     [](Options& o, const std::string& v, const Option& self) {
         return Profile::by_name(v, &o.profile) ? std::string() : not_allowed(self);
     }},
    {"--drive", "X=DIR", "X a letter A to Z, DIR an existing directory",
     "host directory DIR as drive X: (C: is the current directory unless given)",
     [](Options& o, const std::string& v, const Option&) {
         char x = v.size() >= 3 && v[1] == '=' ? char(toupper((unsigned char)v[0])) : 0;
         if (x < 'A' || x > 'Z') return std::string("give X=DIR, X a drive letter from A to Z");
         std::string dir = v.substr(2);
         if (!is_directory(dir)) return "no such directory: " + dir;
         o.drives[x] = dir;
         return std::string();
     }},
    {"--com1", "DEVICE",
     "none (default), programmer, serial:DEVICE[,settle=MICROSECONDS], stuck-low, stuck-high, cts-on, cts-rts",
     "what is on COM1: the device programmer, a programmer on the host's serial port DEVICE (its lines "
     "in real time; CTS read settle microseconds after a change, default 10), or a faulty one (for tests)",
     [](Options& o, const std::string& v, const Option& self) {
         if (v.compare(0, 7, "serial:") == 0) {
             o.serial.reset(new HostSerialSettings);
             std::string err = ParseHostSerial(v, o.serial.get());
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
         if (v != "3" && v != "2") return not_allowed(self);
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
         if (v != "break" && v != "key") return not_allowed(self);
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
         if (v != "real" && v != "max") return not_allowed(self);
         o.speed = v == "real" ? Options::Speed::Real : Options::Speed::Max;
         return std::string();
     }},
    {"--screen", nullptr, nullptr, "print the final DOS screen as text after the end (always when stdout is not a terminal)",
     [](Options& o, const std::string&, const Option&) {
         o.screen = true;
         return std::string();
     }},
    {"--dos-name", "FILE", nullptr, "print the 8.3 name under which DOS sees host file FILE, and exit",
     [](Options& o, const std::string& v, const Option&) {
         if (v.empty()) return std::string("an empty file name");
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

void print_help() {
    std::printf(
        "usage: dosrun [OPTION]... [PROGRAM [ARGS]...]\n"
        "Runs a DOS program (.COM, .EXE), or a batch file (.BAT) of programs, on the\n"
        "emulated PC in this terminal. PROGRAM is found as DOS finds it (NAME,\n"
        "NAME.COM, NAME.EXE, NAME.BAT) on drive C:; a path with '/' is a host file.\n"
        "Without PROGRAM (or with COMMAND) it gives the DOS prompt, C:\\>, where\n"
        "programs run one after another in one PC until EXIT.\n"
        "\nOptions:\n");
    for (const Option& o : kOptions) {
        std::string head = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::printf("  %-18s %s\n", head.c_str(), o.help);
        if (o.allowed) std::printf("  %-18s %s: %s\n", "", o.value, o.allowed);
    }
    std::printf(
        "\nKeys:\n"
        "  %-18s ends the session at once\n"
        "  %-18s Ctrl-Break for the program (with --ctrl-c key: the Ctrl-C key);\n"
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
        "  126  not a DOS program (or one too large for memory), or the emulated\n"
        "       processor stopped on an error\n"
        "  127  no such program\n"
        "  130  ended with %s or SIGINT (143: SIGTERM, 129: SIGHUP)\n",
        kQuitKeyName, "Ctrl-C", "", kPrintScreenKeyName, "F3, Esc", kQuitKeyName);
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "dosrun: %s\nTry 'dosrun --help' for more.\n", what.c_str());
    return kExitUsage;
}

// Parses the options before PROGRAM. Returns -1 to go on, else an exit code.
int parse_options(int argc, char** argv, Options* o, int* next) {
    int i = 1;
    for (; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--") {
            i++;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;
        if (arg == "-h") arg = "--help";
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        const Option* row = nullptr;
        for (const Option& opt : kOptions)
            if (name == opt.name) row = &opt;
        if (!row) return usage_error("unknown option '" + arg + "'");
        std::string value;
        if (row->value) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return usage_error(name + " needs a value " + row->value +
                                   (row->allowed ? std::string(" (") + row->allowed + ")" : ""));
            }
        } else if (eq != std::string::npos) {
            return usage_error(name + " takes no value");
        }
        std::string err = row->set(*o, value, *row);
        if (!err.empty()) return usage_error(name + (row->value ? " " + value : "") + ": " + err);
    }
    *next = i;
    return -1;
}

// ---------------------------------------------------------------------------
// Finding programs as DOS finds them.

enum class Lookup { Found, NotFound, Directory };

struct Program {
    std::string run_as;  // what Machine::run takes: a DOS path, or a host path with '/'
    std::string host;    // the host file
    std::string name;    // its file name, for the checks and messages
};

bool has_extension(const std::string& name) {
    size_t s = name.find_last_of("\\/:");
    return name.find('.', s == std::string::npos ? 0 : s + 1) != std::string::npos;
}

// A DOS path on the machine's drives: NAME as given when it has an
// extension, else NAME.COM, NAME.EXE, NAME.BAT.
Lookup find_on_drives(Machine& m, const std::string& name, Program* out) {
    std::vector<std::string> tries;
    if (has_extension(name)) tries = {name};
    else tries = {name + ".COM", name + ".EXE", name + ".BAT", name};
    for (const std::string& t : tries) {
        std::string host = m.host_path(t);
        if (host.empty()) continue;
        if (is_directory(host)) {
            if (&t == &tries.back()) return Lookup::Directory;
            continue;
        }
        if (is_file(host)) {
            size_t s = t.find_last_of("\\:");
            *out = {t, host, HostDrive::component(s == std::string::npos ? t : t.substr(s + 1))};
            return Lookup::Found;
        }
    }
    return Lookup::NotFound;
}

// A host path: as given, else its name in any case, with .COM, .EXE or
// .BAT when it has no extension.
Lookup find_on_host(const std::string& path, Program* out) {
    if (is_directory(path)) return Lookup::Directory;
    size_t s = path.rfind('/');
    std::string dir = s == std::string::npos ? "" : path.substr(0, s + 1), base = path.substr(s + 1);
    if (is_file(path)) {
        *out = {dir.empty() ? "./" + path : path, path, base};
        return Lookup::Found;
    }
    std::vector<std::string> tries = {base};
    if (!has_extension(base)) tries = {base + ".COM", base + ".EXE", base + ".BAT"};
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
        while (dirent* e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    for (const std::string& t : tries)
        for (const std::string& n : names)
            if (strcasecmp(n.c_str(), t.c_str()) == 0 && is_file(dir + n)) {
                *out = {dir.empty() ? "./" + n : dir + n, dir + n, n};
                return Lookup::Found;
            }
    return Lookup::NotFound;
}

// The command line's PROGRAM: a host path when it has '/', or a plain name
// of a host file here that drive C: does not have; else a DOS path.
Lookup find_program(Machine& m, const std::string& name, Program* out) {
    if (name.find('/') != std::string::npos) return find_on_host(name, out);
    Lookup l = find_on_drives(m, name, out);
    if (l == Lookup::NotFound && is_file(name)) return find_on_host("./" + name, out);
    return l;
}

// ---------------------------------------------------------------------------
// The PC in the terminal: runs programs in slices so that the screen
// follows a busy program and keys reach it; a session's host.

class Pc : public SessionHost {
public:
    Pc(Machine& m, Terminal& t, const Options& o) : m_(m), term_(t), opts_(o) {
        deadline_ = o.max_seconds > 0 ? Picos(std::llround(o.max_seconds * double(kPicosPerSecond))) : 0;
        paced_ = o.speed == Options::Speed::Real || (o.speed == Options::Speed::Auto && t.output_is_tty()) ||
                 o.serial;
        m_.on_key_wait([this](Machine&) { return wait_for_program_key(); });
        m_.speaker().on_tone([this](const Tone& t) { sound(t); });
    }

    // A tone on the PC's speaker rings the terminal's bell, a few times a
    // second at most, and is named on stderr.
    void sound(const Tone& t) {
        auto now = std::chrono::steady_clock::now();
        if (tones_ == 0 || now - last_bell_ >= std::chrono::milliseconds(250)) {
            term_.bell();
            last_bell_ = now;
        }
        if (++tones_ > kToneNotes) return;
        char text[96];
        std::snprintf(text, sizeof text, "speaker %.0f Hz for %.2f s at %.3f s%s", t.hz,
                      double(t.length) / kPicosPerSecond, double(t.start) / kPicosPerSecond,
                      t.bell ? " (BEL)" : "");
        note(text);
    }
    void finish_sound() {
        m_.speaker().finish(m_.now());
        if (tones_ > kToneNotes) note(std::to_string(tones_ - kToneNotes) + " more speaker tones");
    }

    // A program waited for a key (the command interpreter's own waits aside).
    bool program_took_keys() const { return program_took_keys_; }
    // Why the session ended early, and the exit code for it (0: it did not).
    int stop_code() const { return stop_code_; }
    const std::string& stop_message() const { return stop_message_; }
    // Messages kept while the terminal shows the PC, printed after it.
    void note(const std::string& text) {
        if (term_.output_is_tty()) notes_.push_back(text);
        else std::fprintf(stderr, "dosrun: %s\n", text.c_str());
    }
    void flush_notes() {
        for (auto& n : notes_) std::fprintf(stderr, "dosrun: %s\n", n.c_str());
        notes_.clear();
    }
    void render() { term_.render(view()); }
    // A host serial port on COM1: its pending line changes go out between
    // slices and before every wait for input.
    void set_serial(HostSerial* port) { serial_ = port; }

    // --- SessionHost ---
    void print(const std::string& text) override {
        for (char c : text) m_.video().teletype(uint8_t(c));
    }
    std::string prompt() override {
        int d = m_.drives().current();
        const HostDrive* drive = m_.drives().drive(d);
        return std::string(1, char('A' + d)) + ":\\" + (drive ? drive->cwd() : "") + ">";
    }
    std::string find(const std::string& name) override {
        Program p;
        return find_on_drives(m_, name, &p) == Lookup::Found ? p.run_as : "";
    }
    bool read_batch(const std::string& path, std::string* text) override {
        std::vector<uint8_t> bytes;
        std::string host = path.find('/') != std::string::npos ? path : m_.host_path(path);
        if (!read_host_file(host, &bytes)) return false;
        text->assign(bytes.begin(), bytes.end());
        return true;
    }
    Run run(const std::string& path, const std::string& tail) override {
        Run res;
        std::string host = path.find('/') != std::string::npos ? path : m_.host_path(path);
        std::vector<uint8_t> bytes;
        if (!read_host_file(host, &bytes)) {
            res.kind = Run::CannotRun;
            res.why = "cannot read " + host;
            return res;
        }
        size_t s = path.find_last_of("\\/:");
        std::string why = check_program(s == std::string::npos ? path : path.substr(s + 1), bytes);
        if (!why.empty()) {
            res.kind = Run::CannotRun;
            res.why = "not a DOS program (" + why + ")";
            return res;
        }
        std::string t = tail.empty() || tail[0] == ' ' || tail[0] == '\t' ? tail : " " + tail;
        if (t.size() > kMaxTail)
            note("the command tail of " + path + " has " + std::to_string(t.size()) +
                 " characters; DOS passes the first " + std::to_string(kMaxTail));
        uint64_t before = m_.instructions();
        start_pace();
        in_program_ = true;
        RunResult r = m_.run(path, t, slice());
        // A slice ends by its budget, or in a key wait whose next tick lies
        // in the next slice.
        auto slice_ended = [&] {
            bool ended = r.reason == StopReason::Budget || (r.reason == StopReason::KeyWait && key_wait_goes_on_);
            key_wait_goes_on_ = false;
            return ended;
        };
        while (slice_ended() && !must_stop()) {
            render();
            take_keys(false);
            if (serial_) {
                serial_->poll(m_.now());
                if (!serial_->failure().empty()) stop(kExitCannotRun, serial_->failure());
            }
            pace();
            if (must_stop()) break;
            r = m_.resume(slice());
        }
        render();
        in_program_ = false;
        if (r.reason == StopReason::Exited) {
            res.exit_code = r.exit_code;
            res.broken = r.exit_type == 1;
            res.resident = r.exit_type == 3;
            return res;
        }
        res.kind = Run::Stop;
        if (must_stop()) return res;
        if (r.reason == StopReason::KeyWait) {
            stop(kExitInputEnded, "input ended while the program waits for a key");
        } else if (r.reason == StopReason::Error && m_.instructions() == before) {
            res.kind = Run::CannotRun;  // it never started
            res.why = r.error;
        } else {
            stop(kExitCannotRun, path + ": " + to_string(r.reason) + (r.error.empty() ? "" : ": ") + r.error);
        }
        return res;
    }
    bool read_key(Key* key) override {
        if (serial_) serial_->flush();
        if (must_stop()) return false;
        if (shell_->read_key(key)) return true;
        if (!must_stop()) stop(kExitInputEnded, "input ended while the command interpreter waits for a key");
        return false;
    }
    void report(const std::string& batch, int line, const std::string& what) override {
        note(batch + (line ? " line " + std::to_string(line) : "") + ": " + what);
    }
    // The command interpreter's own work goes through the PC's DOS.
    int find_files(const std::string& pattern, uint8_t attrs, std::vector<DirEntry>* out) override {
        return shell_->find_files(pattern, attrs, out);
    }
    int path_op(PathOp op, const std::string& path, const std::string& to) override {
        return shell_->path_op(op, path, to);
    }
    int read_file(const std::string& path, std::string* bytes) override { return shell_->read_file(path, bytes); }
    int write_file(const std::string& path, const std::string& bytes) override {
        return shell_->write_file(path, bytes);
    }
    int current_drive() override { return shell_->current_drive(); }
    bool select_drive(int drive) override { return shell_->select_drive(drive); }
    bool current_dir(int drive, std::string* dir) override { return shell_->current_dir(drive, dir); }
    uint64_t free_bytes(int drive) override { return shell_->free_bytes(drive); }
    bool set_environment(const std::vector<std::string>& vars) override { return shell_->set_environment(vars); }
    std::vector<std::string> environment() override { return shell_->environment(); }
    void clear_screen() override { shell_->clear_screen(); }

    // A session (a batch file, the prompt): the command interpreter takes
    // its memory in the PC before any program runs, as COMMAND.COM does.
    void start_shell() { shell_.reset(new DosShell(m_)); }

private:
    ScreenView view() {
        ScreenView v;
        v.cells = m_.screen_raw();
        v.rows = m_.video().rows();
        v.cursor_row = m_.cursor_row();
        v.cursor_col = m_.cursor_col();
        v.cursor_shape = m_.cursor_shape();
        return v;
    }

    void stop(int code, const std::string& why) {
        if (stop_code_) return;
        stop_code_ = code;
        stop_message_ = why;
    }

    // The next slice of a run: 2M instructions at most, and in real time
    // 25 ms at most, so that the screen and the keys follow the program
    // smoothly, a sleeping one (HLT) too, or up to the next timer tick if
    // that is later, so that a program waiting for a key sees it; never
    // beyond --max-seconds, which the machine's clock then stops at to the
    // instruction.
    Limits slice() {
        Limits l;
        l.max_instructions = 2000000;
        if (paced_) {
            l.max_time = 25 * kPicosPerSecond / 1000;
            Picos tick = m_.next_timer_irq();
            if (tick != Clock::kNever && tick > m_.now()) l.max_time = std::max(l.max_time, tick - m_.now());
        }
        if (deadline_ && deadline_ > m_.now()) {
            Picos left = deadline_ - m_.now();
            l.max_time = l.max_time ? std::min(l.max_time, left) : left;
        }
        slice_end_ = l.max_time ? m_.now() + l.max_time : Clock::kNever;
        return l;
    }

    // --max-seconds: no further instruction fits before the limit.
    bool time_up() const { return deadline_ && m_.now() + m_.profile().instr_ps > deadline_; }
    void stop_time_up() {
        stop(kExitTimeUp, "stopped after " + seconds_text(m_.now()) + " s of virtual time (--max-seconds)");
    }

    // The escape key, a signal, or the time limit.
    bool must_stop() {
        if (stop_code_) return true;
        if (int sig = Terminal::stop_signal()) stop(128 + sig, std::string("ended by ") + strsignal(sig));
        else if (time_up()) stop_time_up();
        return stop_code_ != 0;
    }

    // Takes the terminal's keys into the PC, waiting for one at most
    // wait_ns nanoseconds (< 0: until one comes). True when the PC got a key.
    bool take_keys(bool block) { return take_keys_for(block ? -1 : 0); }
    bool take_keys_for(int64_t wait_ns) {
        std::vector<TermKey> keys;
        if (!term_.read_keys_for(wait_ns, &keys)) input_done_ = true;
        bool got = false;
        for (const TermKey& k : keys) {
            switch (k.kind) {
                case TermKey::Quit:
                    stop(kExitQuit, std::string("ended with ") + kQuitKeyName);
                    return got;
                case TermKey::CtrlC:
                    if (opts_.ctrl_c_key) m_.keyboard().press_ctrl_c();
                    else m_.keyboard().press_ctrl_break();
                    break;
                case TermKey::PrintScreen:
                    m_.keyboard().press_print_screen();
                    break;
                case TermKey::Eof:
                    input_done_ = true;
                    break;
                case TermKey::Char:
                    if (k.scan == 0 && k.ascii >= 0x20) m_.keyboard().type(std::string(1, char(k.ascii)));
                    else m_.keyboard().push_key(k.ascii, k.scan);
                    break;
            }
            got = true;
        }
        return got;
    }

    // --speed real: a program that runs ahead of the wall clock waits
    // (taking keys meanwhile) until the wall clock has caught up. A program
    // that falls behind, on a host slower than the profile or after a wait
    // in which virtual time stood still, goes on from there without
    // hurrying to catch up.
    void start_pace() {
        pace_wall_ = std::chrono::steady_clock::now();
        pace_virtual_ = m_.now();
    }
    void pace() {
        using std::chrono::steady_clock;
        if (!paced_) return;
        auto due = pace_wall_ + std::chrono::nanoseconds((m_.now() - pace_virtual_) / 1000);
        while (!must_stop()) {
            int64_t ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(due - steady_clock::now()).count();
            if (ahead <= 0) break;
            // Once the input has ended there are no keys to wait for: sleep,
            // a little at a time so that a signal still ends the session.
            if (input_done_) std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(ahead, 10000000)));
            else take_keys_for(ahead);
        }
        if (steady_clock::now() > due + std::chrono::milliseconds(50)) start_pace();  // behind: from here on
    }

    // The program waits for a key. The timer goes on meanwhile, virtual
    // time keeping pace with the wall clock: when no key comes before the
    // next tick is due, time moves to it and the program sees the tick.
    bool wait_for_program_key() {
        using std::chrono::steady_clock;
        if (in_program_) program_took_keys_ = true;
        if (serial_) serial_->flush();
        Picos tick_in = m_.key_wait_tick_in();
        if (tick_in != Clock::kNever && m_.now() + tick_in > slice_end_ && !(deadline_ && slice_end_ == deadline_) &&
            !must_stop()) {
            key_wait_goes_on_ = true;  // the tick is in the next slice: end this one, the wait goes on there
            return false;
        }
        steady_clock::time_point tick_at;
        if (tick_in != Clock::kNever) tick_at = steady_clock::now() + std::chrono::nanoseconds(tick_in / 1000);
        for (;;) {
            render();
            if (must_stop() || input_done_) return false;
            if (tick_in == Clock::kNever) {
                if (take_keys(true)) return true;
                continue;
            }
            int64_t left = std::chrono::duration_cast<std::chrono::nanoseconds>(tick_at - steady_clock::now()).count();
            if (left > 0 && take_keys_for(left)) return true;
            if (input_done_ || must_stop()) return false;
            if (steady_clock::now() >= tick_at && m_.key_wait_tick()) return true;
            if (steady_clock::now() >= tick_at && deadline_ && m_.now() + tick_in > deadline_) {
                stop_time_up();  // the tick lies beyond --max-seconds
                return false;
            }
            if (steady_clock::now() >= tick_at) tick_in = Clock::kNever;  // no tick can come: wait for a key
        }
    }

    Machine& m_;
    Terminal& term_;
    const Options& opts_;
    Picos deadline_ = 0;
    bool paced_ = false;
    Picos slice_end_ = Clock::kNever;  // the virtual time the current slice may reach
    bool key_wait_goes_on_ = false;    // the key-wait hook ended the slice to wait on in the next
    std::chrono::steady_clock::time_point pace_wall_;  // this wall-clock moment ...
    Picos pace_virtual_ = 0;                            // ... is this virtual time
    bool input_done_ = false;
    int stop_code_ = 0;
    std::string stop_message_;
    std::vector<std::string> notes_;
    std::unique_ptr<DosShell> shell_;
    static constexpr int kToneNotes = 20;
    int tones_ = 0;
    std::chrono::steady_clock::time_point last_bell_;
    bool in_program_ = false;
    bool program_took_keys_ = false;
    HostSerial* serial_ = nullptr;
};

void print_final_screen(Machine& m) {
    auto lines = m.screen_lines();
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    for (auto& l : lines) {
        std::string out;
        size_t end = l.find_last_not_of(' ');
        l = end == std::string::npos ? "" : l.substr(0, end + 1);
        for (unsigned char c : l) out += cp437_utf8(c);
        std::printf("%s\n", out.c_str());
    }
}

// --leaks: the interrupt vectors and the DOS memory blocks in use, taken
// at the start and compared at the end. Free blocks are not compared: with
// the same blocks in use the free ones are the same, once DOS joins them.
struct Resident {
    std::vector<uint32_t> vectors;
    std::vector<McbInfo> used;
};

Resident resident_state(const Machine& m) {
    Resident r;
    for (int n = 0; n < 256; n++) r.vectors.push_back(m.vector(uint8_t(n)));
    for (const McbInfo& b : m.mcb_chain())
        if (b.owner) r.used.push_back(b);
    return r;
}

bool same_block(const McbInfo& a, const McbInfo& b) {
    return a.seg == b.seg && a.owner == b.owner && a.size == b.size;
}

// "memory block 0C41h, 4512 bytes, owner PGX21, PSP 0C41h"; a name that is
// not text (an environment block's) is left out.
std::string describe_block(const McbInfo& b) {
    std::string name = b.name;
    for (char c : b.name)
        if (c < 0x21 || c > 0x7E) name.clear();
    char text[96];
    std::snprintf(text, sizeof text, "memory block %04Xh, %u bytes, owner %s%sPSP %04Xh", unsigned(b.seg + 1),
                  unsigned(b.size) * 16, name.c_str(), name.empty() ? "" : ", ", unsigned(b.owner));
    return text;
}

void report_leaks(const Resident& start, const Resident& end) {
    int vectors = 0, blocks = 0;
    for (int n = 0; n < 256; n++) {
        uint32_t a = start.vectors[n], b = end.vectors[n];
        if (a == b) continue;
        std::fprintf(stderr, "dosrun: vector %02Xh is %04X:%04X, was %04X:%04X\n", n, b >> 16, b & 0xFFFF,
                     a >> 16, a & 0xFFFF);
        vectors++;
    }
    auto missing = [](const McbInfo& b, const std::vector<McbInfo>& in) {
        for (const McbInfo& x : in)
            if (same_block(b, x)) return false;
        return true;
    };
    for (const McbInfo& b : end.used)
        if (missing(b, start.used)) {
            std::fprintf(stderr, "dosrun: %s still allocated\n", describe_block(b).c_str());
            blocks++;
        }
    for (const McbInfo& b : start.used)
        if (missing(b, end.used)) {
            std::fprintf(stderr, "dosrun: %s no longer allocated\n", describe_block(b).c_str());
            blocks++;
        }
    if (vectors + blocks == 0) std::fprintf(stderr, "dosrun: vectors and memory as at the start\n");
    else
        std::fprintf(stderr, "dosrun: %d vector%s and %d memory block%s not as at the start\n", vectors,
                     vectors == 1 ? "" : "s", blocks, blocks == 1 ? "" : "s");
}

// The files the session leaves at its end, however it ended: the trace,
// then the chip's contents, each replacing its old file only once written
// whole. False when one could not be written (said on stderr; the old file
// is then as it was).
bool save_outputs(const Options& opts, Picos end, VcdTrace* vcd, FileReplacement* trace_file,
                  const HostSerial* port) {
    bool ok = true;
    if (vcd) {
        vcd->finish(end);
        std::string error;
        if (!vcd->close()) {
            trace_file->abandon();
            std::fprintf(stderr, "dosrun: cannot write %s\n", opts.trace.c_str());
            ok = false;
        } else if (port && !(error = AddPortScope(trace_file->temp_path(), port->events())).empty()) {
            trace_file->abandon();
            std::fprintf(stderr, "dosrun: %s: %s\n", opts.trace.c_str(), error.c_str());
            ok = false;
        } else if (!trace_file->commit(&error)) {
            std::fprintf(stderr, "dosrun: %s\n", error.c_str());
            ok = false;
        }
    }
    if (opts.chip) {
        std::string error;
        if (!opts.chip->save_file(opts.chip_file, &error)) {
            std::fprintf(stderr, "dosrun: %s; the chip's contents are not saved, the file is as before\n",
                         error.c_str());
            ok = false;
        }
    }
    return ok;
}

// A program that stays resident ends with the PC that dosrun runs it in.
std::string resident_hint(const std::string& program) {
    return program + " stays resident until this PC ends; run the programs that use it in one session: "
                     "a batch file, or the DOS prompt (dosrun with no program)";
}

int print_dos_name(const std::string& path) {
    size_t s = path.rfind('/');
    std::string dir = s == std::string::npos ? "." : path.substr(0, s + 1), base = path.substr(s + 1);
    std::string name = is_file(path) || is_directory(path) ? HostDrive::dos_name(dir, base) : "";
    if (name.empty()) {
        std::fprintf(stderr, "dosrun: %s: %s\n", path.c_str(),
                     is_file(path) || is_directory(path) ? "a hidden name DOS does not see"
                                                         : "no such file or directory");
        return kExitNotFound;
    }
    std::printf("%s\n", name.c_str());
    return 0;
}

// --com1 serial:DEVICE (host_serial.h): the port is opened and claimed
// before anything runs, COM1's registers go through the gate that keeps the
// port's timing, and at the end its lines are dropped, its figures told and
// its side added to the trace.
struct HostSerialWiring {
    std::unique_ptr<HostSerial> port;
    std::unique_ptr<SerialGate> gate;

    // Returns -1 to go on, else an exit code.
    int open(const HostSerialSettings& settings) {
        port.reset(new HostSerial(settings));
        std::string error = port->open();
        if (error.empty()) return -1;
        std::fprintf(stderr, "dosrun: --com1 serial:%s\n", error.c_str());
        return kExitUsage;
    }
    void attach(Machine& m) {
        gate.reset(new SerialGate(m.com(1), *port));
        m.attach(0x3F8, 0x3FF, gate.get());
    }
    // Once the terminal's signal handlers are set: the port's wrap them.
    void start(Machine& m, Pc& pc) {
        HostSerial::GuardProcess(port.get());
        port->start(m.now());
        pc.set_serial(port.get());
    }
    void end() { port->finish(); }
    // The port's side of the trace goes in with save_outputs().
    void report() { std::fprintf(stderr, "dosrun: serial port %s\n", port->describe().c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    int i = 1;
    if (int code = parse_options(argc, argv, &opts, &i); code >= 0) return code;
    if (opts.help) {
        print_help();
        return 0;
    }
    if (opts.version) {
        unsigned major = 0, minor = 0;
        uc_version(&major, &minor);
        std::printf("dosrun %s (the emulated PC on Unicorn %u.%u)\n", KEP_VERSION, major, minor);
        return 0;
    }
    if (!opts.dos_name_of.empty()) return print_dos_name(opts.dos_name_of);
    // No program, or COMMAND: the DOS prompt.
    bool prompt = i >= argc || strcasecmp(argv[i], "COMMAND") == 0 || strcasecmp(argv[i], "COMMAND.COM") == 0;
    std::string name = prompt ? "COMMAND" : argv[i++];
    if (name.empty()) return usage_error("an empty program name");
    if (prompt && i < argc) i++;
    std::vector<std::string> args(argv + i, argv + argc);

    Machine m(opts.profile, opts.drives['C']);
    m.pit().set_mode(opts.timer_mode);
    // The BIOS tick, 18.2 times a second of virtual time, as on any PC:
    // int 08h/1Ch run, the time of day advances, HLT sleeps until a tick.
    m.enable_timer_irq(true);
    for (auto& [letter, dir] : opts.drives)
        if (letter != 'C') m.map_drive(letter, dir);

    Program prog;
    switch (prompt ? Lookup::Found : find_program(m, name, &prog)) {
        case Lookup::NotFound:
            std::fprintf(stderr, "dosrun: %s: no such program\n", name.c_str());
            return kExitNotFound;
        case Lookup::Directory:
            std::fprintf(stderr, "dosrun: %s: a directory, not a program\n", name.c_str());
            return kExitCannotRun;
        case Lookup::Found:
            break;
    }
    bool batch = !prompt && kind_by_name(prog.name) == ProgramKind::Batch;
    if (!batch && !prompt) {
        std::vector<uint8_t> bytes;
        if (!read_host_file(prog.host, &bytes)) {
            std::fprintf(stderr, "dosrun: %s: cannot read it\n", name.c_str());
            return kExitCannotRun;
        }
        std::string why = check_program(prog.name, bytes);
        if (!why.empty()) {
            std::fprintf(stderr, "dosrun: %s: not a DOS program (%s)\n", name.c_str(), why.c_str());
            return kExitCannotRun;
        }
    }

    std::unique_ptr<FixedTarget> target;
    std::unique_ptr<ProgrammerModel> model;
    std::unique_ptr<VcdTrace> vcd;
    HostSerialWiring serial;
    LineDevice* line = nullptr;
    if (opts.chip) {
        if (opts.com1 != "none" && opts.com1 != "programmer")
            return usage_error("--chip puts the chip behind the programmer: not with --com1 " + opts.com1);
        opts.com1 = "programmer";
    }
    if (opts.serial) {
        if (int code = serial.open(*opts.serial); code >= 0) return code;
        line = serial.port.get();
    } else if (opts.com1 != "none") {
        target.reset(new FixedTarget(opts.wiring));
        model.reset(new ProgrammerModel(opts.chip ? static_cast<ProgrammerTarget*>(opts.chip.get()) : target.get()));
        line = model.get();
    }
    FileReplacement trace_file;  // the trace goes to a new file, put in place at the end
    if (!opts.trace.empty()) {
        std::string error;
        if (!trace_file.open(opts.trace, &error)) {
            std::fprintf(stderr, "dosrun: --trace %s: %s\n", opts.trace.c_str(), error.c_str());
            return kExitUsage;
        }
        vcd.reset(new VcdTrace(trace_file.temp_path(), line, model.get(), opts.chip.get()));
        if (!vcd->good()) {
            std::fprintf(stderr, "dosrun: --trace %s: cannot write it\n", opts.trace.c_str());
            return kExitUsage;
        }
        line = vcd.get();
    }
    if (line) m.com(1).attach(line);
    if (opts.serial) serial.attach(m);

    Terminal term(0, 1);
    Pc pc(m, term, opts);
    if (batch || prompt) pc.start_shell();
    Resident at_start = resident_state(m);
    term.start();
    if (opts.serial) serial.start(m, pc);
    int code;
    if (prompt) {
        SessionResult s = run_prompt(pc);
        code = s.stopped ? pc.stop_code() : s.exit_code;
    } else if (batch) {
        SessionResult s = run_session(pc, prog.run_as, args, name);
        code = s.stopped ? pc.stop_code() : s.exit_code;
    } else {
        std::string tail;
        for (auto& a : args) tail += " " + a;
        SessionHost::Run r = pc.run(prog.run_as, tail);
        if (r.kind == SessionHost::Run::CannotRun) pc.note(name + ": " + r.why);
        if (r.resident) pc.note(resident_hint(prog.name));
        code = r.kind == SessionHost::Run::Ended ? r.exit_code
               : r.kind == SessionHost::Run::Stop ? pc.stop_code()
                                                  : kExitCannotRun;
    }
    if (opts.serial) serial.end();
    pc.finish_sound();
    pc.render();
    term.finish();
    // What a session printed stays on the terminal after the alternate
    // screen goes, unless it was stopped, or a program that took keys (a
    // full-screen one, which the user ended) ran alone.
    bool keep_screen = term.output_is_tty() && !opts.screen && !pc.stop_code() &&
                       (batch || prompt || !pc.program_took_keys());
    if (keep_screen) print_final_screen(m);
    bool saved = save_outputs(opts, m.now(), vcd.get(), &trace_file, serial.port.get());
    if (opts.serial) serial.report();
    if (opts.chip) {
        if (opts.violations_all)
            for (const ChipViolation& v : opts.chip->violations()) std::fprintf(stderr, "%s\n", v.text().c_str());
        else
            for (const std::string& line : SummarizeViolations(opts.chip->violations()))
                std::fprintf(stderr, "%s\n", line.c_str());
        std::fprintf(stderr, "%zu violations\n", opts.chip->violations().size());
    }
    if (opts.leaks) report_leaks(at_start, resident_state(m));
    pc.flush_notes();
    if (pc.stop_code()) std::fprintf(stderr, "dosrun: %s\n", pc.stop_message().c_str());
    if (!term.output_is_tty() || opts.screen) print_final_screen(m);
    std::fflush(stdout);
    return saved ? code : kExitNotSaved;
}
