// PGX21's figures: the executable's size, what stays resident, and the
// caller's stack each interrupt-52h function uses (at most 52 bytes, the
// 6-byte interrupt frame included, besides what DOS itself uses in the
// removal). Not a test: it prints.
#include <cstdio>
#include <sys/stat.h>
#include "pgx_pc.h"

using driver_test::PgxPc;

namespace {

// The resident block and the environment block PGX21 keeps.
void print_resident_sizes(PgxPc& pc) {
    uint16_t paras = pc.m.rw(pc.resident_psp, 2) - pc.resident_psp;
    std::printf("resident block (PSP included)  %6u bytes (%u paragraphs)\n", paras * 16u, paras);
    std::printf("  of which stack                 %4u bytes\n", 2048u);
    for (const emu::McbInfo& b : pc.m.dos().mcb_chain())
        if (b.owner == pc.resident_psp && b.seg + 1 != pc.resident_psp)
            std::printf("environment block (kept too)   %6u bytes\n", b.size * 16u);
}

// A removal refused because another program hooked interrupt 52h since:
// that program chains to the handler at its own address.
emu::CallResult refused_removal(PgxPc& pc, const char* name) {
    pc.m.mem().set_vector(0x52, 0x1234, 0x5678);
    emu::Regs in;
    in.eax = 0x63;
    in.es = pc.m.client().seg();
    in.esi = pc.put_name(name);
    emu::CallResult res = pc.m.client().far_call(pc.code_seg(), pc.map["ServiceHandler"], {0x0002}, in);
    pc.m.mem().set_vector(0x52, pc.code_seg(), pc.map["ServiceHandler"]);
    return res;
}

void print_stack_per_call(PgxPc& pc) {
    struct Call {
        uint16_t ax;
        const char* name;
        const char* what;
    };
    const Call calls[] = {
        {3, "VCC", "3  pin code"},         {3, "HELPFILE", "3  pin code, longest name"},
        {6, "SETPIN", "6  entry point"},   {7, "", "7  presence"},
        {8, "HELPFILE", "8  help file"},   {0x0001, "GND", "unlisted function"},
        {0x63, "", "99 removal, refused"},
    };
    std::printf("caller's stack per interrupt-52h call (limit 52 bytes):\n");
    for (const Call& c : calls) {
        emu::CallResult res = c.ax == 0x63 ? refused_removal(pc, c.name) : pc.service(c.ax, c.name);
        std::printf("  %-28s %3u bytes\n", c.what, res.stack_used);
    }
    emu::CallResult res = pc.service(0x63, "");
    std::printf("  %-28s %3u bytes (DOS's own use included)\n", "99 removal, granted", res.stack_used);
}
}  // namespace

int main() {
    struct stat st;
    if (stat(PGX21_EXE, &st) != 0) {
        std::perror(PGX21_EXE);
        return 1;
    }
    std::printf("PGX21.EXE                      %6ld bytes\n", (long)st.st_size);

    PgxPc pc;
    emu::RunResult r = pc.install("COM1");
    if (r.exit_type != 3) {
        std::printf("installation failed: %s\n", r.out.c_str());
        return 1;
    }
    print_resident_sizes(pc);
    print_stack_per_call(pc);
    return 0;
}
