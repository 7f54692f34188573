// The emulated-PC backend. It reads the same key scripts as KEYFEED does
// in DOSBox, but feeds them through the machine's key-wait hook, since the
// emulated DOS runs programs from the host rather than through EXEC.
//
// Each run gets a fresh host directory with drives C: and D: in it, as in
// DOSBox. An undeletable directory (in DOSBox a sticky directory that the
// program's user does not own) becomes the machine's undeletable-files
// fault on the fixture files in it: those refuse erase and rename, while
// files the program adds there come and go.
//
// One-shot DOS failures, breaks and critical errors (FAIL:hh:n, SHORT,
// BREAKAT:hh, CTRLCAT:hh, CRIT:hh:n) work as in KEYFEED, through the same int 21h
// fault hook (tests/common/fault_hook.S) in the machine's memory: it
// fails, or shortens, the next call of the armed function and passes
// everything else on. What the emulated PC cannot reproduce is reported
// by unsupported(): drives other than C: and D:, and a free-space setting.
#include "tests/viewer/emu_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "emu/machine/machine.h"
#include "tests/common/drive_tree.h"
#include "tests/common/emu_fault_hook.h"

namespace fs = std::filesystem;

namespace viewer_test {
namespace {

using dosbox_test::Bytes;
using dosbox_test::RunResult;
using dosbox_test::RunSetup;
using dosbox_test::Shot;

std::vector<std::string> tokens(const std::string& script) {
    std::vector<std::string> t;
    std::istringstream in(script);
    std::string w;
    while (in >> w)
        t.push_back(w);
    return t;
}

unsigned number(const std::string& s, int base) { return (unsigned)std::strtoul(s.c_str(), nullptr, base); }

Shot shot_of(emu::Machine& m) {
    Shot s;
    std::vector<uint8_t> v = m.video().screen_raw();
    std::copy(v.begin(), v.begin() + std::min<size_t>(v.size(), 4000), s.video.begin());
    s.col = m.video().cursor_col();
    s.row = m.video().cursor_row();
    s.cursor_start = (uint8_t)(m.video().cursor_shape() >> 8);
    s.cursor_end = (uint8_t)m.video().cursor_shape();
    s.mode = m.rb(0x40, 0x49);
    s.last_row = m.rb(0x40, 0x84);
    s.port61 = m.ports().system_control().value;
    uint16_t psp = m.dos().current_psp();
    s.program_paragraphs = m.rw((uint16_t)(psp - 1), 3);
    return s;
}

const char kDrives[] = "CD";

bool on_our_drives(const std::string& dos) {
    return dos.size() >= 3 && dos[1] == ':' && dos[2] == '\\' && std::strchr(kDrives, dos[0]);
}

using common_test::drive_dir;
using common_test::host_path;

// A fresh host folder with drives C: and D: in it and the setup's fixtures
// on them.
fs::path make_drives(const RunSetup& setup) {
    char tmpl[] = "/tmp/kepview-emu-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    for (const char* d = kDrives; *d; d++)
        fs::create_directories(drive_dir(root, *d));
    for (const auto& f : setup.fixtures) {
        fs::path p = host_path(root, f.path);
        if (f.directory) {
            fs::create_directories(p);
            continue;
        }
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write((const char*)f.bytes.data(), (std::streamsize)f.bytes.size());
        ::chmod(p.c_str(), f.read_only ? 0444 : 0644);
    }
    return root;
}

// Every file the run left on the drives, by upper-case DOS path, but for
// the program itself: the emulated DOS starts programs from C:.
std::map<std::string, Bytes> files_left(const fs::path& root, const std::string& program) {
    std::map<std::string, Bytes> files = common_test::drive_files(root, kDrives);
    files.erase("C:\\" + program);
    return files;
}

// A script token that arms the int 21h fault hook.
bool arms_fault(const std::string& t) {
    return t.rfind("FAIL:", 0) == 0 || t.rfind("CRIT:", 0) == 0 || t.rfind("BREAKAT:", 0) == 0 ||
           t.rfind("CTRLCAT:", 0) == 0 || t == "SHORT";
}

// Arms the hook for a fault token; false for a token that arms nothing.
bool arm_fault(const std::string& t, std::optional<faulthook::EmuHook>& hook) {
    if (t == "SHORT") {
        hook->arm(faulthook::kShortWrite, 0x40);
        return true;
    }
    if (t.rfind("BREAKAT:", 0) == 0 && t.size() >= 10) {
        hook->arm(faulthook::kCtrlBreak, (uint8_t)number(t.substr(8, 2), 16));
        return true;
    }
    if (t.rfind("CTRLCAT:", 0) == 0 && t.size() >= 10) {
        hook->arm(faulthook::kCtrlC, (uint8_t)number(t.substr(8, 2), 16));
        return true;
    }
    if ((t.rfind("FAIL:", 0) == 0 || t.rfind("CRIT:", 0) == 0) && t.size() > 8) {
        hook->arm(t[0] == 'F' ? faulthook::kFail : faulthook::kCritical, (uint8_t)number(t.substr(5, 2), 16),
                  (uint16_t)number(t.substr(8), 10));
        return true;
    }
    return false;
}

// Runs the script on to its next key (Esc once it is out of keys) or
// Ctrl+Break, arming the faults it meets on the way.
void feed_next_key(emu::Machine& m, const std::vector<std::string>& script, size_t& next,
                   std::optional<faulthook::EmuHook>& hook) {
    for (;;) {
        if (next >= script.size()) {
            m.keyboard().push_key(0x1B, 0x01);
            return;
        }
        const std::string& t = script[next++];
        if (t == "BREAK") {
            m.keyboard().press_ctrl_break();
            return;
        }
        if (arm_fault(t, hook))
            continue;
        unsigned k = number(t, 16);
        m.keyboard().push_key((uint8_t)k, (uint8_t)(k >> 8));
        return;
    }
}

class EmuBackend : public dosbox_test::Backend {
public:
    explicit EmuBackend(std::map<std::string, std::string> programs) : programs_(std::move(programs)) {}

    std::string name() const override { return "emu"; }

    std::string unsupported(const RunSetup& setup) const override {
        for (const auto& f : setup.fixtures)
            if (!on_our_drives(f.path))
                return "only drives C: and D: are mapped on the emulated PC";
        if (setup.c_free_kib)
            return "no free-space setting";
        return {};
    }

    RunResult run(const RunSetup& setup) override {
        RunResult r;
        fs::path root = make_drives(setup);
        {
            emu::Machine m(emu::Profile::at8(), drive_dir(root, 'C').string());
            for (const char* d = kDrives + 1; *d; d++)
                m.map_drive(*d, drive_dir(root, *d).string());
            m.dos().faults().undeletable = undeletable_files(setup);
            m.video().set_mode(3);
            std::vector<std::string> script = tokens(setup.keys);
            size_t next = apply_setup_tokens(m, script);
            std::optional<faulthook::EmuHook> hook;
            if (std::any_of(script.begin(), script.end(), arms_fault))
                hook.emplace(m, m.client().seg());
            m.on_key_wait([&](emu::Machine& mm) {
                r.shots.push_back(shot_of(mm));
                feed_next_key(mm, script, next, hook);
                return true;
            });
            auto prog = programs_.find(setup.program);
            emu::Limits limits;
            limits.max_instructions = 400000000ull;
            emu::RunResult e = m.run(prog == programs_.end() ? setup.program : prog->second, setup.tail, limits);
            r.finished = e.exited();
            r.exit_code = e.exit_code;
            r.final = shot_of(m);
            if (setup.capture_stdout)
                r.stdout_text = e.out;
            r.log = std::string("emulated PC: ") + emu::to_string(e.reason) + " " + e.error + "\n" + e.out;
        }
        r.files = files_left(root, setup.program);
        std::error_code ec;
        fs::remove_all(root, ec);
        return r;
    }

private:
    // The fixture files right inside an undeletable directory: what the
    // program's user may not erase or rename there.
    static std::vector<std::string> undeletable_files(const RunSetup& setup) {
        std::vector<std::string> v;
        for (const auto& dir : setup.fixtures) {
            if (!dir.directory || !dir.undeletable)
                continue;
            std::string prefix = dir.path + "\\";
            for (const auto& f : setup.fixtures)
                if (!f.directory && f.path.rfind(prefix, 0) == 0 &&
                    f.path.find('\\', prefix.size()) == std::string::npos)
                    v.push_back(f.path);
        }
        return v;
    }

    // The set-up tokens at the start of the script, as KEYFEED runs them.
    static size_t apply_setup_tokens(emu::Machine& m, const std::vector<std::string>& script) {
        size_t i = 0;
        for (; i < script.size() && script[i][0] == '@'; i++) {
            const std::string& t = script[i];
            if (t.rfind("@MODE:", 0) == 0) {
                m.video().set_mode((uint8_t)number(t.substr(6), 16));
            } else if (t == "@FONT8") {
                m.video().set_rows(50);
            } else if (t.rfind("@CURSOR:", 0) == 0) {
                m.ww(0x40, 0x60, (uint16_t)number(t.substr(8), 16));
            } else if (t == "@SPEAKER") {
                m.ports().system_control().value |= 3;
            } else if (t.rfind("@ATTR:", 0) == 0) {
                int row = m.video().cursor_row(), col = m.video().cursor_col();
                m.video().put_cell(row, col, (uint16_t)(number(t.substr(6), 16) << 8 | ' '));
            } else if (t.rfind("@LINES:", 0) == 0) {
                unsigned n = number(t.substr(7), 10);
                for (unsigned k = 1; k <= n; k++) {
                    char line[16];
                    std::snprintf(line, sizeof line, "line %02u\r\n", k % 100);
                    for (const char* p = line; *p; p++)
                        m.video().teletype((uint8_t)*p);
                }
            }
        }
        return i;
    }

    std::map<std::string, std::string> programs_;
};

}  // namespace

std::unique_ptr<dosbox_test::Backend> make_emu_backend(std::map<std::string, std::string> programs) {
    return std::make_unique<EmuBackend>(std::move(programs));
}

}  // namespace viewer_test
