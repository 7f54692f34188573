// An emulated PC for PGXPROG: the programmer on COM1 (3F8h) with a target
// behind it, PGX21 installed on it when a test asks, and PGXPROG runs with
// their standard output redirected to a file so that the lines can be told
// apart from the progress figure on the console.
#pragma once
#include <cstdint>
#include <string>

#include "emu/devices/pit.h"
#include "emu/chips/programmer_model.h"
#include "emu/chips/programmer_target.h"
#include "emu/machine/machine.h"

#if !defined(PGX21_EXE) || !defined(PGXPROG_EXE)
#error "PGX21_EXE and PGXPROG_EXE must name the executables under test"
#endif

namespace pgxprog_test {

struct ProgRun {
    emu::RunResult result;
    std::string out;      // standard output (the lines)
    std::string console;  // what reached the console (the progress figure)
    int exit_code() const { return result.exited() ? result.exit_code : -1; }
};

class ProgPc {
public:
    explicit ProgPc(emu::ProgrammerTarget* target = nullptr, const emu::Profile& profile = emu::Profile::at8(),
                    int timer_mode = 3)
        : m(profile) {
        m.pit().set_mode(timer_mode);
        m.com(1).attach(&programmer);
        programmer.set_target(target);
        const uint16_t com_base[] = {0x3F8, 0x2F8, 0, 0};  // COM1 to COM4 in the BIOS data area
        for (uint32_t n = 0; n < 4; n++)
            m.mem().ww(emu::bda::kComBase + 2 * n, com_base[n]);
    }

    emu::RunResult pgx21(const std::string& args) {
        emu::Limits limits;
        limits.max_time = 10 * emu::kPicosPerSecond;
        return m.run(PGX21_EXE, args, limits);
    }

    // PGXPROG with `args`, its lines in `out`.
    ProgRun prog(const std::string& args, emu::Picos max_time = 60 * emu::kPicosPerSecond) {
        emu::Limits limits;
        limits.max_time = max_time;
        limits.max_instructions = 0;
        m.dos().redirect_stdout("PGXOUT.TXT");
        ProgRun run;
        run.result = m.run(PGXPROG_EXE, args, limits);
        m.dos().stdout_to_console();
        run.out = m.drives().read_file("PGXOUT.TXT");
        run.console = run.result.out;
        return run;
    }

    emu::Machine m;
    emu::ProgrammerModel programmer;
};

}  // namespace pgxprog_test
