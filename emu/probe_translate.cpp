// emu_probe_translate: which short instruction encodings make Unicorn abort
// while it translates them (a "tcg fatal error" and SIGABRT, before any
// hook runs), for the notes in machine/decode.h.
//
// A child process runs the cases one after another on one engine (the
// case's bytes at 0100h in memory full of HLT, a code hook on every
// instruction as the Machine has, the translated code dropped between
// cases); when a case kills it, the parent notes the case and starts a new
// child at the next one. Cases: every 2-byte sequence; every 0F xx yy;
// every prefix before every opcode with a register ModRM byte (C0h..FFh).
// Prints each encoding whose case died of a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using Code = std::vector<uint8_t>;

void no_op(uc_engine*, uint64_t, uint32_t, void*) {}

std::vector<Code> all_cases() {
    std::vector<Code> cases;
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            cases.push_back({uint8_t(a), uint8_t(b)});
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            cases.push_back({0x0F, uint8_t(a), uint8_t(b)});
    const uint8_t prefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3};
    for (uint8_t p : prefixes)
        for (int a = 0; a < 256; a++)
            for (int m = 0xC0; m < 0x100; m++)
                cases.push_back({p, uint8_t(a), uint8_t(m)});
    return cases;
}

// Runs cases from *next on; *next is the case running when it dies.
void run_cases(const std::vector<Code>& cases, volatile long* next) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    uc_engine* uc;
    uc_open(UC_ARCH_X86, UC_MODE_16, &uc);
    uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL);
    Code hlt(0x10000, 0xF4);
    uc_hook h;
    uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&no_op), nullptr, 1, 0);
    for (; *next < long(cases.size()); ++*next) {
        const Code& c = cases[*next];
        uc_mem_write(uc, 0, hlt.data(), hlt.size());
        uc_mem_write(uc, 0x100, c.data(), c.size());
        uc_ctl_remove_cache(uc, 0, 0x10000);
        uint64_t zero = 0, sp = 0xFFF0;
        for (int r : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
            uc_reg_write(uc, r, &zero);
        uc_reg_write(uc, UC_X86_REG_SP, &sp);
        uc_emu_start(uc, 0x100, ~uint64_t(0), 0, 16);
    }
    _exit(0);
}

}  // namespace

int main() {
    std::vector<Code> cases = all_cases();
    auto* next = static_cast<volatile long*>(
        mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *next = 0;
    int found = 0;
    while (*next < long(cases.size())) {
        pid_t pid = fork();
        if (pid == 0)
            run_cases(cases, next);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status))
            break;
        for (uint8_t b : cases[*next])
            std::printf("%02X ", b);
        std::printf(" signal %d\n", WTERMSIG(status));
        std::fflush(stdout);
        found++;
        ++*next;
    }
    std::printf("# %d of %zu cases abort\n", found, cases.size());
    return 0;
}
