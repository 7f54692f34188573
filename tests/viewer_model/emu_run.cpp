#include "tests/viewer_model/emu_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdlib.h>

#include "emu/machine/machine.h"
#include "tests/common/drive_tree.h"

namespace fs = std::filesystem;

namespace viewer_model_test {
namespace {

// Which bytes of the original file a stretch of bytes shows, as runs of
// consecutive file offsets: "[0..3999]", "[9000..9999][5000..7999]", with
// "?" for bytes that are no file bytes (help text, a half cell).
std::string origins(const Case& c, const uint8_t* b, size_t n) {
    uint32_t size = (uint32_t)c.file.size();
    bool blank = n % 2 == 0;
    for (size_t i = 0; blank && i < n; i += 2)
        blank = b[i] == ' ' && b[i + 1] == 0x07;
    if (blank)
        return "blank";
    // A pair of bytes is a cell of the file when the next pair continues it.
    std::vector<int64_t> org(n, -1);
    for (size_t i = 0; i + 1 < n; i++) {
        int64_t o = cell_origin(c.seed, b[i], b[i + 1], size);
        if (o < 0)
            continue;
        bool next_fits = i + 3 < n && cell_origin(c.seed, b[i + 2], b[i + 3], size) == o + 2;
        bool prev_fits = i >= 2 && cell_origin(c.seed, b[i - 2], b[i - 1], size) == o - 2;
        if (next_fits || prev_fits || n == 2) {
            org[i] = o;
            org[i + 1] = o + 1;
        }
    }
    std::ostringstream s;
    size_t i = 0;
    int runs = 0;
    while (i < n) {
        size_t j = i + 1;
        while (j < n && (org[i] < 0 ? org[j] < 0 : org[j] == org[i] + (int64_t)(j - i)))
            j++;
        if (++runs > 6) {
            s << "...";
            break;
        }
        if (org[i] < 0)
            s << "[?x" << (j - i) << "]";
        else
            s << "[" << org[i] << ".." << org[j - 1] << "]";
        i = j;
    }
    return s.str();
}

std::string origins(const Case& c, const Bytes& b) { return origins(c, b.data(), b.size()); }

fs::path host_path(const fs::path& root, const std::string& dos) {
    fs::path p = root / std::string(1, (char)tolower(dos[0]));
    std::stringstream ss(dos.substr(3));
    std::string part;
    while (std::getline(ss, part, '\\'))
        p /= part;
    return p;
}

std::string first_difference(const uint8_t* want, const uint8_t* got, size_t n) {
    size_t i = 0;
    while (i < n && want[i] == got[i])
        i++;
    char s[96];
    std::snprintf(s, sizeof s, "first difference at byte %zu (row %zu, column %zu): expected %02X, shown %02X", i,
                  i / 160, i % 160 / 2, want[i], got[i]);
    return s;
}

std::string model_state(const ViewerModel& m) {
    std::ostringstream s;
    s << "model: ScreenEnd " << m.screen_end() << ", position " << m.position() << ", file "
      << (m.file() ? std::to_string(m.file()->size()) + " bytes" : std::string("gone")) << ", " << m.deletions()
      << " deletion(s) done, " << m.deletions_refused() << " refused";
    return s.str();
}

// A temporary folder holding drives C: and D: with the case's captured file
// and, if the case has one, the viewing file a previous run left behind.
fs::path make_drives(const Case& c) {
    char tmpl[] = "/tmp/kepview-model-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    fs::path capture = host_path(root, c.dos_path);
    fs::create_directories(capture.parent_path());
    std::ofstream(capture, std::ios::binary).write((const char*)c.file.data(), (std::streamsize)c.file.size());
    if (c.old_temp) {
        fs::path old = host_path(root, c.temp_path);
        std::ofstream(old, std::ios::binary)
            .write((const char*)c.old_temp->data(), (std::streamsize)c.old_temp->size());
        if (c.faults.temp_read_only)
            fs::permissions(old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    return root;
}

void apply_dos_faults(emu::Machine& m, const Case& c) {
    m.dos().faults().disk_space = c.faults.disk_space;
    m.dos().faults().refuse_delete = c.faults.refuse_delete;
    m.dos().faults().refuse_rename = c.faults.refuse_rename;
    if (c.faults.capture_undeletable)
        m.dos().faults().undeletable = {c.dos_path};
    if (c.faults.one_open_file)
        m.dos().faults().max_open_files = 1;
}

// Why the screen the program shows while it waits for a key is not the
// model's; empty when they agree.
std::string screen_difference(const Case& c, const ViewerModel& model, const std::vector<uint8_t>& shown) {
    if (model.ended())
        return "the program waits for a key, but the model ended with exit code " + std::to_string(model.exit_code());
    const Screen& want = model.screen();
    if (std::equal(want.begin(), want.end(), shown.begin()))
        return "";
    return "screen differs\n  expected " + origins(c, want.data(), want.size()) + "\n  shown    " +
           origins(c, shown.data(), want.size()) + "\n  " + first_difference(want.data(), shown.data(), want.size());
}

// Why the way the program ended is not the model's; empty when they agree.
std::string end_difference(const emu::RunResult& e, emu::Machine& m, const ViewerModel& model) {
    if (!e.exited())
        return std::string("the program did not end: ") + emu::to_string(e.reason) + " " + e.error;
    if (!model.ended())
        return "the program ended with exit code " + std::to_string(e.exit_code) + ", but the model waits for a key";
    if (e.exit_code != model.exit_code())
        return "exit code " + std::to_string(e.exit_code) + ", the model's " + std::to_string(model.exit_code()) +
               "\n  console: " + e.out;
    if (model.exit_code() == 0 && model.started()) {
        // The last screen stays on the console, moved up one row.
        std::vector<uint8_t> shown = m.video().screen_raw();
        const Screen& want = model.screen();
        if (!std::equal(want.begin() + 160, want.end(), shown.begin()))
            return "the last screen is not left on the console one row up\n  " +
                   first_difference(want.data() + 160, shown.data(), want.size() - 160);
    }
    return "";
}

// Why the files left on the drives are not the model's; empty when they agree.
std::string files_difference(const Case& c, const ViewerModel& model, const fs::path& root) {
    std::map<std::string, Bytes> want;
    if (model.file())
        want[c.dos_path] = *model.file();
    if (model.temp_file())
        want[c.temp_path] = *model.temp_file();
    std::map<std::string, Bytes> got = common_test::drive_files(root, "CD");
    std::string why;
    for (const auto& [path, bytes] : want) {
        auto g = got.find(path);
        if (g == got.end())
            why += "\n  " + path + " is missing; the model has " + std::to_string(bytes.size()) + " bytes " +
                   origins(c, bytes);
        else if (g->second != bytes)
            why += "\n  " + path + " holds " + std::to_string(g->second.size()) + " bytes " + origins(c, g->second) +
                   ", the model's " + std::to_string(bytes.size()) + " bytes " + origins(c, bytes);
    }
    for (const auto& [path, bytes] : got)
        if (!want.count(path))
            why += "\n  " + path + " (" + std::to_string(bytes.size()) + " bytes " + origins(c, bytes) +
                   ") should not be there";
    return why.empty() ? why : "after the run, the files differ:" + why;
}

// KEPVIEW on the emulated PC, fed the case's keys one at a time, with the
// screen checked against the model's at every key wait and the way the
// program ends at the end.
class KeyedRun {
public:
    KeyedRun(const Case& c, ViewerModel& model, RunReport& rep) : c_(c), model_(model), rep_(rep) {}

    // Why the program and the model part; empty when they agree.
    std::string run(const fs::path& root, const std::string& kepview_exe) {
        emu::Machine m(emu::Profile::at8(), (root / "c").string());
        m.map_drive('D', (root / "d").string());
        apply_dos_faults(m, c_);
        m.video().set_mode(3);
        m.on_key_wait([this](emu::Machine& mm) { return next_key(mm); });
        emu::Limits limits;
        limits.max_instructions = 400000000ull;
        emu::RunResult e = m.run(kepview_exe, c_.tail, limits);
        rep_.figures.instructions = m.instructions();
        if (why_.empty()) {
            std::string diff = end_difference(e, m, model_);
            if (!diff.empty())
                why_ = here() + diff;
        }
        return why_;
    }
    // Keys fed so far.
    size_t steps() const { return step_; }

private:
    std::string here() const {
        if (!step_)
            return "before the first key: ";
        return "after step " + std::to_string(step_ - 1) + " (" + key_name(c_.keys[step_ - 1]) + "): ";
    }

    // At a key wait: the screen so far agrees, then the next key goes to
    // the program and the model alike; false stops the run.
    bool next_key(emu::Machine& m) {
        if (step_ > 0) {
            std::string diff = screen_difference(c_, model_, m.video().screen_raw());
            if (!diff.empty()) {
                why_ = here() + diff;
                return false;
            }
            rep_.figures.screens_checked++;
        }
        if (step_ >= c_.keys.size()) {
            why_ = "the program still waits for a key after the last one";
            return false;
        }
        Key k = c_.keys[step_++];
        m.keyboard().push_key(k.ascii, k.scan);
        model_.press(k);
        return true;
    }

    const Case& c_;
    ViewerModel& model_;
    RunReport& rep_;
    size_t step_ = 0;
    std::string why_;
};

}  // namespace

RunReport run_case(const Case& c, const std::string& kepview_exe) {
    ViewerModel model(c.file, c.viewing_temp, c.faults, c.old_temp);
    RunReport rep(model);
    fs::path root = make_drives(c);
    KeyedRun run(c, model, rep);
    std::string why = run.run(root, kepview_exe);
    if (why.empty())
        why = files_difference(c, model, root);
    std::error_code ec;
    fs::remove_all(root, ec);

    rep.figures.keys = (int)run.steps();
    rep.figures.deletions = model.deletions();
    rep.figures.deletions_refused = model.deletions_refused();
    rep.agreed = why.empty();
    if (!why.empty())
        rep.why = describe(c) + "\n  keys: " + key_list(c.keys) + "\n  " + why + "\n  " + model_state(model);
    rep.model = model;
    return rep;
}

}  // namespace viewer_model_test
