// dosrun: runs a DOS program, or a batch file of programs, on the emulated
// PC in the user's terminal.
//
//   dosrun [OPTION]... [PROGRAM [ARGS]...]
//
// The options are one table (kOptions in options.cpp): a row names the option, its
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
// when stdout is not a terminal it gets a log of every row the screen
// showed instead (transcript.h); --screen prints the final DOS screen as
// text after the end.
#include <signal.h>
#include <strings.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dosrun/dosrun.h"
#include "dosrun/leak_report.h"
#include "dosrun/options.h"
#include "dosrun/programs.h"
#include "dosrun/serial_wiring.h"
#include "dosrun/session.h"
#include "dosrun/terminal_pc.h"
#include "emu/chips/host_file.h"
#include "emu/devices/host_serial.h"
#include "emu/chips/programmer_model.h"
#include "emu/chips/vcd_trace.h"
#include "emu/dos/hostdrive.h"
#include "emu/dos/loader.h"
#include "emu/machine/machine.h"

#ifndef KEP_VERSION
#define KEP_VERSION "unknown"
#endif

using namespace dosrun;

namespace {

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

// What the command line asks to run: the DOS prompt, a batch file or one
// program, with its arguments.
struct Command {
    bool prompt = false;
    bool batch = false;
    std::string name;
    std::vector<std::string> args;
    Program program;
};

// --help, --version, --dos-name: answered without a PC. -1 when none is
// given, else the exit code.
int answer_at_once(const Options& opts) {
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
    if (!opts.dos_name_of.empty())
        return print_dos_name(opts.dos_name_of);
    return -1;
}

// PROGRAM [ARGS] after the options. Returns -1 to go on, else an exit code.
int read_command(int argc, char** argv, int i, Command* cmd) {
    // No program, or COMMAND: the DOS prompt.
    cmd->prompt = i >= argc || strcasecmp(argv[i], "COMMAND") == 0 || strcasecmp(argv[i], "COMMAND.COM") == 0;
    cmd->name = cmd->prompt ? "COMMAND" : argv[i++];
    if (cmd->name.empty())
        return usage_error("an empty program name");
    if (cmd->prompt && i < argc)
        i++;
    cmd->args.assign(argv + i, argv + argc);
    return -1;
}

// The PC as the options make it: its timer, its BIOS tick, its drives.
void set_up(Machine& m, const Options& opts) {
    m.pit().set_mode(opts.timer_mode);
    // The BIOS tick, 18.2 times a second of virtual time, as on any PC:
    // int 08h/1Ch run, the time of day advances, HLT sleeps until a tick.
    m.interrupts().enable_timer(true);
    for (auto& [letter, dir] : opts.drives)
        if (letter != 'C')
            m.map_drive(letter, dir);
}

// The program found on the drives or the host and checked to be one DOS
// runs. Returns -1 to go on, else an exit code.
int find_command(Machine& m, Command* cmd) {
    const std::string& name = cmd->name;
    switch (cmd->prompt ? Lookup::Found : find_program(m, name, &cmd->program)) {
    case Lookup::NotFound:
        std::fprintf(stderr, "dosrun: %s: no such program\n", name.c_str());
        return kExitNotFound;
    case Lookup::Directory:
        std::fprintf(stderr, "dosrun: %s: a directory, not a program\n", name.c_str());
        return kExitCannotRun;
    case Lookup::Found:
        break;
    }
    cmd->batch = !cmd->prompt && kind_by_name(cmd->program.name) == ProgramKind::Batch;
    if (cmd->batch || cmd->prompt)
        return -1;
    std::vector<uint8_t> bytes;
    if (!read_program_file(cmd->program.host, &bytes)) {
        std::fprintf(stderr, "dosrun: %s: cannot read it\n", name.c_str());
        return kExitCannotRun;
    }
    std::string why = check_program(cmd->program.name, bytes);
    if (!why.empty()) {
        std::fprintf(stderr, "dosrun: %s: not a DOS program (%s)\n", name.c_str(), why.c_str());
        return kExitCannotRun;
    }
    return -1;
}

// What COM1 has behind it: the programmer with a fixed target or the
// --chip, or a host serial port; the trace between, when asked for.
struct Com1 {
    std::unique_ptr<FixedTarget> target;
    std::unique_ptr<ProgrammerModel> model;
    std::unique_ptr<VcdTrace> vcd;
    HostSerialWiring serial;
    FileReplacement trace_file;  // the trace goes to a new file, put in place at the end
    std::stringstream scratch;   // with a host serial port, COM1's side of the trace until the end

    // Returns -1 to go on, else an exit code.
    int wire(Options& opts, Machine& m) {
        LineDevice* line = nullptr;
        if (opts.chip)
            opts.com1 = "programmer";  // the options refused any other --com1 with it
        if (opts.serial) {
            if (int code = serial.open(*opts.serial); code >= 0)
                return code;
            line = serial.port.get();
        } else if (opts.com1 != "none") {
            target.reset(new FixedTarget(opts.wiring));
            model.reset(
                new ProgrammerModel(opts.chip ? static_cast<ProgrammerTarget*>(opts.chip.get()) : target.get()));
            line = model.get();
        }
        if (!opts.trace.empty()) {
            std::string error;
            if (!trace_file.open(opts.trace, &error)) {
                std::fprintf(stderr, "dosrun: --trace %s: %s\n", opts.trace.c_str(), error.c_str());
                return kExitUsage;
            }
            if (opts.serial)
                vcd.reset(new VcdTrace(scratch, line, model.get(), opts.chip.get()));
            else
                vcd.reset(new VcdTrace(trace_file.temp_path(), line, model.get(), opts.chip.get()));
            if (!vcd->good()) {
                std::fprintf(stderr, "dosrun: --trace %s: cannot write it\n", opts.trace.c_str());
                return kExitUsage;
            }
            line = vcd.get();
        }
        if (line)
            m.com(1).attach(line);
        if (opts.serial)
            serial.attach(m);
        return -1;
    }
};

// The trace, replacing its old file only once written whole: with a host
// serial port, COM1's side (kept in `scratch`) and the port's merged and
// written by the replacement itself. False when it could not be (said on
// stderr; the old file is then as it was).
bool save_trace(const Options& opts, Picos end, VcdTrace* vcd, std::stringstream* scratch, FileReplacement* trace_file,
                const HostSerial* port) {
    vcd->finish(end);
    std::string error;
    if (!vcd->close()) {
        trace_file->abandon();
        std::fprintf(stderr, "dosrun: cannot write %s\n", opts.trace.c_str());
        return false;
    }
    if (port) {
        std::ostringstream merged;
        add_port_scope(*scratch, merged, port->events());
        std::string text = merged.str();
        trace_file->write(std::vector<uint8_t>(text.begin(), text.end()), &error);
    }
    if (!trace_file->commit(&error)) {
        std::fprintf(stderr, "dosrun: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The files the session leaves at its end, however it ended: the trace,
// then the chip's contents, each replacing its old file only once written
// whole. False when one could not be written (said on stderr; the old file
// is then as it was).
bool save_outputs(const Options& opts, Picos end, Com1& com1) {
    bool ok = true;
    if (com1.vcd)
        ok = save_trace(opts, end, com1.vcd.get(), &com1.scratch, &com1.trace_file, com1.serial.port.get());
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

// Runs the prompt, the batch file or the program; its exit code.
int run_command(TerminalPc& pc, const Command& cmd) {
    if (cmd.prompt) {
        SessionResult s = run_prompt(pc);
        return s.stopped ? pc.stop_code() : s.exit_code;
    }
    if (cmd.batch) {
        SessionResult s = run_session(pc, cmd.program.run_as, cmd.args, cmd.name);
        return s.stopped ? pc.stop_code() : s.exit_code;
    }
    std::string tail;
    for (auto& a : cmd.args)
        tail += " " + a;
    SessionHost::Run r = pc.run(cmd.program.run_as, tail);
    if (r.kind == SessionHost::Run::CannotRun)
        pc.note(cmd.name + ": " + r.why);
    if (r.resident)
        pc.note(resident_hint(cmd.program.name));
    return r.kind == SessionHost::Run::Ended  ? r.exit_code
           : r.kind == SessionHost::Run::Stop ? pc.stop_code()
                                              : kExitCannotRun;
}

// The chip's rule breaches on stderr: each rule once, or every breach.
void report_violations(const Options& opts) {
    if (std::string note = unanswered_note(*opts.chip); !note.empty())
        std::fprintf(stderr, "%s\n", note.c_str());
    if (opts.violations_all)
        for (const ChipViolation& v : opts.chip->violations())
            std::fprintf(stderr, "%s\n", v.text().c_str());
    else
        for (const std::string& line : summarize_violations(opts.chip->violations()))
            std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "%zu violations\n", opts.chip->violations().size());
}

// After the run: the terminal given back, the files saved, the reports and
// the final screen. The exit code: the run's, or kExitNotSaved.
int finish(Machine& m, Terminal& term, TerminalPc& pc, Transcript* log, const Options& opts, const Command& cmd,
           Com1& com1, const Resident& at_start, int code) {
    if (opts.serial)
        com1.serial.end();
    pc.finish_sound();
    pc.render();
    term.finish();
    // What a session printed stays on the terminal after the alternate
    // screen goes (a program's messages too), unless it was stopped, or a
    // program that showed full screens (KEPVIEW's captures) ran alone.
    bool keep_screen = term.output_is_tty() && !opts.screen && !pc.stop_code() &&
                       (cmd.batch || cmd.prompt || !pc.program_showed_full_screen());
    if (keep_screen)
        print_final_screen(m);
    bool saved = save_outputs(opts, m.now(), com1);
    if (opts.serial)
        com1.serial.report();
    if (opts.chip)
        report_violations(opts);
    if (opts.leaks)
        report_leaks(at_start, resident_state(m));
    pc.flush_notes();
    if (pc.stop_code())
        std::fprintf(stderr, "dosrun: %s\n", pc.stop_message().c_str());
    if (opts.screen)
        print_final_screen(m);
    if (log && !log->finish()) {
        std::fprintf(stderr, "dosrun: the log could not be written whole to stdout\n");
        saved = false;
    }
    std::fflush(stdout);
    return saved ? code : kExitNotSaved;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, which the
    // write's own error path answers, instead of ending dosrun mid-write.
    signal(SIGXFSZ, SIG_IGN);
    Options opts;
    Command cmd;
    int i = 1;
    if (int code = parse_options(argc, argv, &opts, &i); code >= 0)
        return code;
    if (int code = answer_at_once(opts); code >= 0)
        return code;
    if (int code = read_command(argc, argv, i, &cmd); code >= 0)
        return code;

    Machine m(opts.profile, opts.drives['C']);
    set_up(m, opts);
    if (int code = find_command(m, &cmd); code >= 0)
        return code;
    Com1 com1;
    if (int code = com1.wire(opts, m); code >= 0)
        return code;

    Terminal term(0, 1);
    TerminalPc pc(m, term, opts);
    // Not a terminal: what the screen showed goes to stdout as a log.
    std::unique_ptr<Transcript> log;
    if (!term.output_is_tty() && !opts.screen)
        log.reset(new Transcript(m.video(), stdout));
    pc.set_transcript(log.get());
    if (cmd.batch || cmd.prompt)
        pc.start_shell();
    Resident at_start = resident_state(m);
    term.start();
    if (opts.serial)
        com1.serial.start(m, pc);
    int code = run_command(pc, cmd);
    return finish(m, term, pc, log.get(), opts, cmd, com1, at_start, code);
}
