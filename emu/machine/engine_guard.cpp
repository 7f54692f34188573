#include "emu/machine/engine_guard.h"

#include <unicorn/unicorn.h>

#include <csetjmp>
#include <csignal>

namespace emu {

namespace {

sigjmp_buf* volatile g_return_to = nullptr;  // the innermost guard running
volatile int g_host_code = 0;                // HostCodeScopes alive

void on_abort(int sig) {
    if (sigjmp_buf* to = g_return_to; to && g_host_code == 0)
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

HostCodeScope::HostCodeScope() { g_host_code = g_host_code + 1; }
HostCodeScope::~HostCodeScope() { g_host_code = g_host_code - 1; }

bool run_engine_guarded(uc_struct* uc, uint64_t start, int* err) {
    install_once();
    sigjmp_buf here;
    sigjmp_buf* const outer = g_return_to;
    const int saved_host_code = g_host_code;
    if (sigsetjmp(here, 1) != 0) {
        g_return_to = outer;
        g_host_code = saved_host_code;
        return false;
    }
    g_return_to = &here;
    g_host_code = 0;  // engine code from here on, until a hook calls ours
    *err = uc_emu_start(uc, start, ~uint64_t(0), 0, 0);
    g_host_code = saved_host_code;
    g_return_to = outer;
    return true;
}

}  // namespace emu
