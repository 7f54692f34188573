// emu_bench: how fast the emulated PC runs on this host.
//
// Runs a long busy-wait loop (the kind the programmer driver spins in while
// it waits on the interval timer) and prints emulated instructions per
// second of wall time and the ratio of virtual to wall time per profile.
#include <chrono>
#include <cstdio>

#include "emu/machine/machine.h"

using namespace emu;

namespace {

// Busy-waits on port 40h like a timer wait: read low and high byte, compare,
// loop; 1,000,000 times round.
const uint8_t kLoop[] = {
    0x66, 0xB9, 0x40, 0x42, 0x0F, 0x00,  // mov ecx, 1000000
    0xE4, 0x40,                          // l: in al, 40h
    0x88, 0xC4,                          //    mov ah, al
    0xE4, 0x40,                          //    in al, 40h
    0x39, 0xC3,                          //    cmp bx, ax
    0x89, 0xC3,                          //    mov bx, ax
    0x66, 0x49,                          //    dec ecx
    0x75, 0xF2,                          //    jnz l
    0xCB,                                // retf
};
// Pure computation: 20,000,000 iterations of a register loop.
const uint8_t kCompute[] = {
    0x66, 0xB9, 0x00, 0x2D, 0x31, 0x01,  // mov ecx, 20000000
    0x66, 0x01, 0xC8,                    // l: add eax, ecx
    0x66, 0x49,                          //    dec ecx
    0x75, 0xF9,                          //    jnz l
    0xCB,                                // retf
};

void bench(const Profile& p, const char* what, const uint8_t* code, size_t n) {
    Machine m(p);
    m.write(m.client().seg(), 0, std::vector<uint8_t>(code, code + n));
    Limits unlimited;
    unlimited.max_instructions = 0;
    uint64_t n0 = m.instructions();
    Picos t0 = m.now();
    auto w0 = std::chrono::steady_clock::now();
    auto r = m.client().far_call(m.client().seg(), 0, {}, Regs(), unlimited);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    uint64_t instr = m.instructions() - n0;
    double virt = double(m.now() - t0) / double(kPicosPerSecond);
    std::printf("%-7s %-8s %12llu instr  %7.3f s wall  %8.2f M instr/s  %8.3f s virtual  virtual/wall %7.2f%s\n",
                p.name.c_str(), what, (unsigned long long)instr, wall, double(instr) / wall / 1e6, virt, virt / wall,
                r.ok() ? "" : "  (did not finish)");
}

}  // namespace

int main() {
    for (const Profile& p : {Profile::at8(), Profile::dx2_66(), Profile::p200()}) {
        bench(p, "timer", kLoop, sizeof kLoop);
        bench(p, "compute", kCompute, sizeof kCompute);
    }
    return 0;
}
