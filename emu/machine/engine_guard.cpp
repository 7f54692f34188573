#include "emu/machine/engine_guard.h"

#include <unicorn/unicorn.h>

#include <csetjmp>
#include <csignal>

namespace emu {

namespace {

sigjmp_buf* g_return_to = nullptr;  // the innermost guard running

void on_abort(int sig) {
    if (sigjmp_buf* to = g_return_to)
        siglongjmp(*to, 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_once() {
    static bool installed = [] {
        struct sigaction sa = {};
        sa.sa_handler = on_abort;
        sigemptyset(&sa.sa_mask);
        return sigaction(SIGABRT, &sa, nullptr) == 0;
    }();
    (void)installed;
}

}  // namespace

bool run_engine_guarded(uc_struct* uc, uint64_t start, int* err) {
    install_once();
    sigjmp_buf here;
    sigjmp_buf* const outer = g_return_to;
    if (sigsetjmp(here, 1) != 0) {
        g_return_to = outer;
        return false;
    }
    g_return_to = &here;
    *err = uc_emu_start(uc, start, ~uint64_t(0), 0, 0);
    g_return_to = outer;
    return true;
}

}  // namespace emu
