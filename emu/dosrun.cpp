// dosrun: runs a DOS program on the emulated PC in the user's terminal.
//
//   dosrun [--profile NAME] [--drive X=DIR]... [--com1 DEVICE] [--trace FILE.vcd]
//          [--ctrl-c break|key] [--max-seconds N] PROGRAM [ARGS...]
//
// Drive C: is the current directory unless --drive C=DIR says otherwise;
// --drive D=DIR and so on map further drives.
// The program's exit code becomes dosrun's. Keys come from the terminal in
// raw mode, or from stdin bytes when it is not a terminal; when the input
// ends while the program waits for a key, dosrun stops with exit code 125.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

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
                 "              [--trace FILE.vcd] [--ctrl-c break|key] [--max-seconds N] PROGRAM [ARGS...]\n"
                 "DEVICE: programmer (answers), none, stuck-low, stuck-high, cts-on, cts-rts\n");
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
    std::string drive = ".", com1 = "none", trace, ctrl_c = "break";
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
        model.reset(new ProgrammerModel(target.get()));
        line = model.get();
    }
    if (!trace.empty()) {
        vcd.reset(new VcdTrace(trace, line, model.get()));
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
                if (ctrl_c == "key") m.press_ctrl_c();
                else m.press_ctrl_break();
            } else if (k.scan == 0 && k.ascii >= 0x20) {
                m.type(std::string(1, char(k.ascii)));
            } else {
                m.push_key(k.ascii, k.scan);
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
