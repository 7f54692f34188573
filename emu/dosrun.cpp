// dosrun: runs a DOS program on the emulated PC in the user's terminal.
//
//   dosrun [--profile NAME] [--drive X=DIR]... [--com1 DEVICE] [--trace FILE.vcd]
//          [--ctrl-c break|key] [--max-seconds N] [--chip KIND=FILE] PROGRAM [ARGS...]
//
// Drive C: is the current directory unless --drive C=DIR says otherwise;
// --drive D=DIR and so on map further drives.
// --chip KIND=FILE puts a chip behind the programmer on COM1 (it implies
// --com1 programmer): KIND is 24c01 ... 24c16 or pic16f84a; FILE holds its
// contents (EEPROMs: raw binary of the chip's size; PIC: Intel HEX, 8-bit
// merged), read at the start when it exists, else the chip starts erased,
// and written back at the end. The chip's broken timing and protocol rules
// then go to stderr, one line each, and their count ("0 violations").
// The program's exit code becomes dosrun's. Keys come from the terminal in
// raw mode, or from stdin bytes when it is not a terminal; when the input
// ends while the program waits for a key, dosrun stops with exit code 125.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "devices/chip.h"
#include "devices/programmer_model.h"
#include "devices/programmer_target.h"
#include "devices/vcd_trace.h"
#include "machine.h"
#include "terminal.h"

using namespace emu;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: dosrun [--profile at8|486dx2|p200] [--drive X=DIR]... [--com1 DEVICE]\n"
                 "              [--trace FILE.vcd] [--ctrl-c break|key] [--max-seconds N]\n"
                 "              [--chip KIND=FILE] PROGRAM [ARGS...]\n"
                 "DEVICE: programmer (answers), none, stuck-low, stuck-high, cts-on, cts-rts\n"
                 "KIND: %s (implies --com1 programmer; FILE: the chip's contents)\n",
                 ChipKinds());
    return 2;
}

bool wiring_by_name(const std::string& s, Wiring* w) {
    if (s == "programmer") *w = Wiring::kReleases;
    else if (s == "stuck-low") *w = Wiring::kStuckLow;
    else if (s == "stuck-high") *w = Wiring::kStuckHigh;
    else if (s == "cts-on") *w = Wiring::kCtsAlwaysOn;
    else if (s == "cts-rts") *w = Wiring::kCtsFollowsRts;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Profile profile = Profile::at8();
    std::string drive = ".", com1 = "none", trace, ctrl_c = "break", chip_arg;
    std::map<char, std::string> more_drives;
    double max_seconds = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
        std::string opt = argv[i];
        if (i + 1 >= argc) return usage();
        std::string val = argv[++i];
        if (opt == "--profile") {
            if (!Profile::by_name(val, &profile)) return usage();
        } else if (opt == "--drive") {
            char letter = char(toupper(static_cast<unsigned char>(val.size() < 3 ? 0 : val[0])));
            if (letter < 'A' || letter > 'Z' || val[1] != '=') return usage();
            if (letter == 'C') drive = val.substr(2);
            else more_drives[letter] = val.substr(2);
        } else if (opt == "--com1") {
            com1 = val;
        } else if (opt == "--chip") {
            chip_arg = val;
        } else if (opt == "--trace") {
            trace = val;
        } else if (opt == "--ctrl-c") {
            ctrl_c = val;
        } else if (opt == "--max-seconds") {
            max_seconds = std::atof(val.c_str());
        } else {
            return usage();
        }
    }
    if (i >= argc) return usage();
    std::string program = argv[i++];
    std::string args;
    for (; i < argc; i++) args += std::string(" ") + argv[i];

    // The chip and its file are checked before anything runs.
    std::unique_ptr<Chip> chip;
    std::string chip_file;
    if (!chip_arg.empty()) {
        size_t eq = chip_arg.find('=');
        if (eq != std::string::npos) chip = MakeChip(chip_arg.substr(0, eq));
        if (!chip || eq + 1 == chip_arg.size()) {
            std::fprintf(stderr, "dosrun: --chip %s: not KIND=FILE with KIND one of %s\n",
                         chip_arg.c_str(), ChipKinds());
            return usage();
        }
        if (com1 != "none" && com1 != "programmer") {
            std::fprintf(stderr, "dosrun: --chip puts the chip behind the programmer: not with --com1 %s\n",
                         com1.c_str());
            return usage();
        }
        com1 = "programmer";
        chip_file = chip_arg.substr(eq + 1);
        std::string error;
        if (access(chip_file.c_str(), F_OK) == 0 && !chip->load_file(chip_file, &error)) {
            std::fprintf(stderr, "dosrun: %s\n", error.c_str());
            return 2;
        }
    }

    Machine m(profile, drive);
    for (auto& [letter, dir] : more_drives) m.map_drive(letter, dir);

    std::unique_ptr<FixedTarget> target;
    std::unique_ptr<ProgrammerModel> model;
    std::unique_ptr<VcdTrace> vcd;
    LineDevice* line = nullptr;
    if (com1 != "none") {
        Wiring w;
        if (!wiring_by_name(com1, &w)) return usage();
        target.reset(new FixedTarget(w));
        model.reset(new ProgrammerModel(chip ? static_cast<ProgrammerTarget*>(chip.get()) : target.get()));
        line = model.get();
    }
    if (!trace.empty()) {
        vcd.reset(new VcdTrace(trace, line, model.get(), chip.get()));
        if (!vcd->good()) {
            std::fprintf(stderr, "dosrun: cannot write %s\n", trace.c_str());
            return 2;
        }
        line = vcd.get();
    }
    if (line) m.com(1).attach(line);

    // Programs named by a DOS path run from drive C:; anything else is a
    // host file.
    if (program.find('/') == std::string::npos && access(program.c_str(), R_OK) == 0 &&
        !m.file_exists(program))
        program = "./" + program;

    Terminal term(0, 1);
    bool input_done = false;
    auto take_keys = [&](bool block) {
        std::vector<TermKey> keys;
        if (!term.read_keys(block, &keys)) input_done = true;
        for (const TermKey& k : keys) {
            if (k.kind == TermKey::CtrlC) {
                if (ctrl_c == "key") m.keyboard().press_ctrl_c();
                else m.keyboard().press_ctrl_break();
            } else if (k.scan == 0 && k.ascii >= 0x20) {
                m.keyboard().type(std::string(1, char(k.ascii)));
            } else {
                m.keyboard().push_key(k.ascii, k.scan);
            }
        }
        return !keys.empty();
    };
    m.on_key_wait([&](Machine& mm) {
        term.render(mm);
        while (!input_done) {
            if (take_keys(true)) return true;
        }
        return false;
    });

    // Run in slices so the screen follows a busy program and Ctrl-C reaches it.
    Limits slice;
    slice.max_instructions = 2000000;
    Picos deadline = max_seconds > 0 ? Picos(max_seconds * double(kPicosPerSecond)) : 0;
    RunResult r = m.run(program, args, slice);
    while (r.reason == StopReason::Budget && (!deadline || m.now() < deadline)) {
        term.render(m);
        if (!input_done) take_keys(false);
        r = m.resume(slice);
    }
    term.render(m);
    term.finish();
    if (vcd) vcd->finish(m.now());
    if (chip) {
        std::string error;
        if (!chip->save_file(chip_file, &error)) std::fprintf(stderr, "dosrun: %s\n", error.c_str());
        for (const ChipViolation& v : chip->violations()) std::fprintf(stderr, "%s\n", v.text().c_str());
        std::fprintf(stderr, "%zu violations\n", chip->violations().size());
    }
    Terminal::restore_all();

    if (!term.output_is_tty()) {
        // Scripted runs get the final screen as text.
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
    switch (r.reason) {
        case StopReason::Exited:
            return r.exit_code;
        case StopReason::KeyWait:
            std::fprintf(stderr, "dosrun: input ended while the program waits for a key\n");
            return 125;
        case StopReason::Budget:
            std::fprintf(stderr, "dosrun: stopped after %.3f s of virtual time\n", double(m.now()) / kPicosPerSecond);
            return 124;
        default:
            std::fprintf(stderr, "dosrun: %s%s%s\n", to_string(r.reason), r.error.empty() ? "" : ": ",
                         r.error.c_str());
            return 126;
    }
}
