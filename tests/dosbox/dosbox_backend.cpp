// The DOSBox backend: a session (dosbox_session.h) of one command, the
// program under KEYFEED, on drives C: and D: holding the fixtures. When the
// tests run as root, DOSBox runs as "nobody" so that host file permissions
// make read-only files and undeletable directories real.
#include "tests/dosbox/dosbox_backend.h"

#include <algorithm>

#include "tests/dosbox/dosbox_session.h"

namespace dosbox_test {
namespace {

const int kTimeoutSeconds = 30;

class DosboxBackend : public Backend {
public:
    DosboxBackend(std::map<std::string, std::string> programs, std::string keyfeed)
        : programs_(std::move(programs)), keyfeed_(std::move(keyfeed)) {}

    std::string name() const override { return "dosbox"; }

    RunResult run(const RunSetup& setup) override {
        // "KEPVIEW.EXE" is the session's program "KEPVIEW".
        std::string program = setup.program.substr(0, setup.program.rfind('.'));
        Session session;
        auto known = programs_.find(setup.program);
        if (known != programs_.end())
            session.programs[program] = known->second;
        session.keyfeed = keyfeed_;
        session.fixtures = setup.fixtures;
        Step step;
        step.command = program + setup.tail;
        step.keys = setup.keys;
        step.fed = true;
        step.to_screen = !setup.capture_stdout;
        session.steps = {step};
        session.c_free_kib = setup.c_free_kib;
        session.timeout_seconds = kTimeoutSeconds;
        SessionResult s = run_session(session);

        // KEYFEED ends with the program's exit code; the batch reads it back
        // the way a user's batch file would.
        const StepOutcome& o = s.steps[0];
        RunResult r;
        r.finished = !s.timed_out && o.result.size() >= 4;
        if (o.result.size() >= 4) {
            // The exit code as the batch saw it, when it agrees with what
            // DOS told KEYFEED.
            r.exit_code = o.exit_code == o.result[0] ? o.exit_code : -2;
            unsigned count = o.result[2] | o.result[3] << 8;
            r.shots.assign(o.shots.begin(), o.shots.begin() + std::min<size_t>(count, o.shots.size()));
            r.final = o.final;
        }
        r.files = std::move(s.files);
        r.stdout_text = o.out;
        r.log = "ERRORLEVEL " + std::to_string(o.exit_code) + ", exit code from DOS " +
                (o.result.empty() ? std::string("none") : std::to_string(o.result[0])) + "; " + s.log;
        return r;
    }

private:
    std::map<std::string, std::string> programs_;
    std::string keyfeed_;
};

}  // namespace

std::unique_ptr<Backend> make_dosbox_backend(std::map<std::string, std::string> programs, std::string keyfeed) {
    return std::make_unique<DosboxBackend>(std::move(programs), std::move(keyfeed));
}

}  // namespace dosbox_test
