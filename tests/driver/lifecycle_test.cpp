// PGX21's whole life in one emulated PC: installation, a refused second
// installation, a programming client, a refused and a granted removal.
#include <gtest/gtest.h>
#include "pgx_pc.h"
#include "tests/common/asm16.h"

using namespace driver_test;

namespace {

using asm16::Asm;
using emu::CallResult;
using emu::RunResult;

// MZ header: the paragraphs DOS gives the program, PSP included.
uint16_t program_paragraphs(const std::vector<uint8_t>& exe) {
    auto w = [&](int off) { return (uint16_t)(exe[off] | exe[off + 1] << 8); };
    uint32_t image = (w(4) - (w(2) ? 1 : 0)) * 512u + w(2) - w(8) * 16u;
    return (uint16_t)(0x10 + (image + 15) / 16 + w(0x0A));
}

std::vector<uint8_t> read_exe() {
    FILE* f = fopen(PGX21_EXE, "rb");
    std::vector<uint8_t> bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

std::vector<emu::McbInfo> blocks_of(const emu::Machine& m, uint16_t owner) {
    std::vector<emu::McbInfo> blocks;
    for (const emu::McbInfo& b : m.dos().mcb_chain())
        if (b.owner == owner)
            blocks.push_back(b);
    return blocks;
}

TEST(Lifecycle, InstallServeRefuseRemove) {
    PgxPc pc;
    emu::Machine& m = pc.m;
    const uint32_t v00 = m.mem().vector(0x00), v1b = m.mem().vector(0x1B), v3f = m.mem().vector(0x3F);
    const uint32_t v23 = m.mem().vector(0x23), v24 = m.mem().vector(0x24);

    // --- Installation.
    RunResult r = pc.install("COM1");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.exit_type, 3);
    ASSERT_NE(pc.resident_psp, 0);
    EXPECT_EQ(m.mem().vector(0x52), pc.far("ServiceHandler"));
    EXPECT_EQ(m.mem().vector(0x00), v00);
    EXPECT_EQ(m.mem().vector(0x1B), v1b);
    EXPECT_EQ(m.mem().vector(0x3F), v3f);
    EXPECT_EQ(m.mem().vector(0x23), v23);
    EXPECT_EQ(m.mem().vector(0x24), v24);
    EXPECT_EQ(pc.word("PortBase"), 0x3F8);
    EXPECT_EQ(pc.byte("ComNumber"), 1);
    EXPECT_EQ(m.rw(pc.code_seg(), pc.map["OldServiceVector"]), (uint16_t)pc.vector52_before);
    EXPECT_EQ(m.rw(pc.code_seg(), pc.map["OldServiceVector"] + 2), pc.vector52_before >> 16);
    // The resident block is the program's whole block and no more: the
    // PSP, the image, the variables and the stack. Its environment stays.
    auto blocks = blocks_of(m, pc.resident_psp);
    ASSERT_EQ(blocks.size(), 2u);
    const emu::McbInfo* program = blocks[0].seg + 1 == pc.resident_psp ? &blocks[0] : &blocks[1];
    EXPECT_EQ(program->size, program_paragraphs(read_exe()));
    EXPECT_EQ(program->size, m.rw(pc.resident_psp, 2) - pc.resident_psp);
    EXPECT_EQ(program->size * 16u, 0x100u + ((pc.map["__stack_top"] + 15u) & ~15u));
    EXPECT_TRUE(m.dos().mcb_chain_ok());

    // --- A second installation is refused before any port is read, even
    // for a port the BIOS does not have.
    m.ports().set_logging(true);
    r = pc.pgx("COM3");
    m.ports().set_logging(false);
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.out, "QUORIX Driver already resident!\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(m.ports().log().empty()) << m.ports().log().size() << " port accesses";
    EXPECT_EQ(m.mem().vector(0x52), pc.far("ServiceHandler"));

    // --- A programming client.
    CallResult c = pc.service(7, "");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.regs.ax(), 0xE298);
    EXPECT_EQ(c.regs.dx(), 0x0230);

    c = pc.service(3, "CLOCK");
    EXPECT_EQ(c.regs.dx(), 5);
    c = pc.service(3, "DATA");
    EXPECT_EQ(c.regs.dx(), 4);

    c = pc.service(6, "SETPIN");
    EXPECT_EQ(c.regs.dx(), 0x5C);
    const uint32_t setpin = (uint32_t)c.regs.es << 16 | c.regs.si();
    EXPECT_EQ(setpin, pc.far("SETPIN"));
    c = pc.service(6, "GETPIN");
    EXPECT_EQ(c.regs.dx(), 0x5B);
    const uint32_t getpin = (uint32_t)c.regs.es << 16 | c.regs.si();
    EXPECT_EQ(getpin, pc.far("GETPIN"));

    c = pc.service(8, "HELPFILE");
    EXPECT_EQ(c.regs.ax(), 0);
    EXPECT_EQ(c.regs.dx(), 1);
    auto buf = m.read(m.client().seg(), 0x0020, 9);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string("PGX21\0LE\0", 9));

    // Clock 1, 0, 1 into the chip, then read a bit back.
    pc.chip.script({0, 1, 1, 0});
    for (int bit : {1, 0, 1}) {
        ASSERT_TRUE(pc.far_call(setpin, {4, (uint16_t)bit}).ok());
        ASSERT_TRUE(pc.far_call(setpin, {5, 1}).ok());
        ASSERT_TRUE(pc.far_call(setpin, {5, 0}).ok());
    }
    ASSERT_TRUE(pc.far_call(setpin, {5, 1}).ok());
    CallResult got = pc.far_call(getpin, {4});
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(pc.chip.bits_in(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(got.regs.ax(), 0);  // the fourth scripted bit
    EXPECT_TRUE(pc.programmer.vpp_at(m.now()));

    // --- Removal refused: another program has hooked interrupt 52h since
    // (a far jump on to the driver, as a chaining TSR would have).
    const uint32_t handler = pc.far("ServiceHandler");
    m.write(m.client().seg(), 0x0080, Asm(0x0080).jmp_far(handler).image());
    m.mem().set_vector(0x52, m.client().seg(), 0x0080);
    const auto psp_words = m.read(pc.resident_psp, 0x0A, 0x0E);
    r = pc.pgx("REMOVE");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.out, "Error uninstalling Driver\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(m.mem().vector(0x52), (uint32_t)m.client().seg() << 16 | 0x0080);
    EXPECT_EQ(blocks_of(m, pc.resident_psp).size(), 2u);
    EXPECT_EQ(m.read(pc.resident_psp, 0x0A, 0x0E), psp_words);
    EXPECT_EQ(pc.service(7, "").regs.ax(), 0xE298);  // still serving

    // --- Removal granted once the other program is gone.
    m.mem().set_vector(0x52, (uint16_t)(handler >> 16), (uint16_t)handler);
    r = pc.pgx("REMOVE");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.out, "Driver uninstalled\r\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(m.mem().vector(0x52), pc.vector52_before);
    EXPECT_TRUE(blocks_of(m, pc.resident_psp).empty());
    for (const emu::McbInfo& b : m.dos().mcb_chain())
        EXPECT_TRUE(b.owner == 0 || b.owner == m.dos().root_psp() || b.owner == 8)
            << "block at " << std::hex << b.seg << " owned by " << b.owner;
    EXPECT_TRUE(m.dos().mcb_chain_ok());
    EXPECT_EQ(m.dos().current_psp(), m.dos().root_psp());
    EXPECT_EQ(m.mem().vector(0x23), v23);
    EXPECT_EQ(m.mem().vector(0x24), v24);

    // --- A second removal finds no driver.
    r = pc.pgx("REMOVE");
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.out, "Error uninstalling Driver\r\n");
    EXPECT_EQ(r.exit_code, 1);

    // --- And the PC takes a new installation.
    r = pc.install("COM1");
    EXPECT_EQ(r.out, "QUORIX Driver Installed on COM1\r\n");
}

}  // namespace
