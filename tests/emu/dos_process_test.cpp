// DOS process semantics: loading, PSP, memory blocks, termination, staying
// resident, and the removal of a resident program through its PSP.
#include <gtest/gtest.h>

#include "tests/common/asm16.h"
#include "emu/machine/machine.h"
#include "mz.h"

using namespace asm16;
using emu::Machine;
using emu::Regs;
using emu::StopReason;

namespace {

// Waits for a key (so the test can look at the running program), then exits.
std::string wait_then_exit(uint8_t code) {
    Asm a(0);
    a.mov(AH, 0).intr(0x16);
    exit(a, code);
    return a.bytes();
}

int blocks_owned_by(Machine& m, uint16_t psp) {
    int n = 0;
    for (auto& b : m.dos().mcb_chain())
        n += b.owner == psp;
    return n;
}

}  // namespace

TEST(Loader, MzHonoursHeaderRelocationsAndStack) {
    Machine m;
    MzSpec s;
    s.image = wait_then_exit(3);
    s.image.resize(0x40, '\0');
    s.image += std::string("\x00\x00", 2);  // at 40h: a segment word to relocate (segment 0 of the image)
    s.image.resize(0x60, '\0');
    s.relocations = {{0x0000, 0x0040}};
    s.ss = 0x0010;
    s.sp = 0x0200;
    s.min_alloc = s.max_alloc = 0x40;
    m.drives().write_file("PROG.EXE", make_mz(s));
    auto r = m.run("PROG.EXE", "one two");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;

    uint16_t psp = m.dos().current_psp();
    uint16_t load = uint16_t(psp + 0x10);
    Regs regs = m.cpu().regs();
    EXPECT_EQ(regs.ss, load + 0x10);
    EXPECT_EQ(regs.ds, psp);
    EXPECT_EQ(regs.es, psp);
    EXPECT_EQ(m.rw(load, 0x40), load) << "relocated segment word";
    // Block: PSP paragraph count + image (6 paragraphs) + the extra 40h.
    uint16_t size = 0;
    for (auto& b : m.dos().mcb_chain())
        if (b.seg == psp - 1)
            size = b.size;
    EXPECT_EQ(size, 0x10 + 6 + 0x40);
    EXPECT_EQ(m.rw(psp, 0x02), psp + size) << "top of memory";
    EXPECT_EQ(m.rw(psp, 0x00), 0x20CD);
    EXPECT_EQ(m.rw(psp, 0x16), m.dos().root_psp()) << "parent";
    EXPECT_EQ(m.rb(psp, 0x80), 8);
    auto tail = m.read(psp, 0x81, 9);
    EXPECT_EQ(std::string(tail.begin(), tail.end()), " one two\r");
    EXPECT_EQ(m.rw(psp, 0x32), 20);
    EXPECT_EQ(m.rw(psp, 0x34), 0x18);
    EXPECT_EQ(m.rw(psp, 0x36), psp);
    EXPECT_EQ(m.rb(psp, 0x18), m.rb(psp, 0x19)) << "stdin and stdout both CON";
    // The environment belongs to the program and names it at its end.
    uint16_t env = m.rw(psp, 0x2C);
    EXPECT_EQ(blocks_owned_by(m, psp), 2);
    std::string envtext;
    for (uint16_t i = 0; i < 200; i++)
        envtext.push_back(char(m.rb(env, i)));
    EXPECT_NE(envtext.find(std::string("\0\x01\0C:\\PROG.EXE\0", 15)), std::string::npos);

    m.keyboard().push_key('x', 0x2D);
    r = m.resume();
    ASSERT_EQ(r.reason, StopReason::Exited);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(blocks_owned_by(m, psp), 0) << "4Ch frees program and environment";
    EXPECT_TRUE(m.dos().mcb_chain_ok());
}

TEST(Loader, ExtraAllocationRules) {
    struct Case {
        uint16_t min, max;
        bool loads;
        bool gets_max;  // else gets the largest block
    } cases[] = {
        {0x0000, 0xFFFF, true, false},  // asks for everything
        {0x0100, 0x0100, true, true},   {0x0010, 0x0800, true, true},
        {0x0010, 0xF000, true, false},   // max not available: the largest block
        {0xA000, 0xA000, false, false},  // min not available: fails
    };
    for (const Case& c : cases) {
        Machine m;
        MzSpec s;
        s.image = wait_then_exit(0);
        s.min_alloc = c.min;
        s.max_alloc = c.max;
        m.drives().write_file("P.EXE", make_mz(s));
        uint16_t largest = 0;
        for (auto& b : m.dos().mcb_chain())
            if (b.owner == 0 && b.size > largest)
                largest = b.size;
        auto r = m.run("P.EXE");
        if (!c.loads) {
            EXPECT_EQ(r.reason, StopReason::Error) << c.min;
            EXPECT_TRUE(m.dos().mcb_chain_ok());
            continue;
        }
        ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
        uint16_t psp = m.dos().current_psp();
        uint16_t size = 0;
        for (auto& b : m.dos().mcb_chain())
            if (b.seg == psp - 1)
                size = b.size;
        uint16_t image_paras = uint16_t((s.image.size() + 15) / 16);
        if (c.gets_max)
            EXPECT_EQ(size, 0x10 + image_paras + c.max) << c.max;
        else {
            uint16_t env_paras = 0;
            for (auto& b : m.dos().mcb_chain())
                if (b.seg == m.rw(psp, 0x2C) - 1)
                    env_paras = b.size;
            EXPECT_EQ(size, largest - env_paras - 1) << "what the environment left of the largest block";
        }
    }
}

TEST(Process, ComFileGetsAllMemoryAndReturnsThroughPsp) {
    Machine m;
    Asm a;
    a.mov(AX, 0x1234).ret();  // RET to PSP:0000, int 20h
    m.drives().write_file("R.COM", a.bytes());
    auto r = m.run("R.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(m.dos().mcb_chain_ok());
    EXPECT_EQ(m.dos().current_psp(), m.dos().root_psp());
}

TEST(Process, ProgramsRunOneAfterAnotherWithExitCodes) {
    Machine m;
    for (int code : {0, 1, 255, 42}) {
        Asm a;
        exit(a, uint8_t(code));
        m.drives().write_file("E.COM", a.bytes());
        auto owned = [&] {
            std::vector<uint16_t> v;
            for (auto& b : m.dos().mcb_chain())
                if (b.owner)
                    v.push_back(b.seg);
            return v;
        };
        auto before = owned();
        auto r = m.run("E.COM");
        ASSERT_EQ(r.reason, StopReason::Exited);
        EXPECT_EQ(r.exit_code, code);
        EXPECT_EQ(owned(), before) << "nothing left behind";
        // 4Dh from a client gives the code once, then 0.
        Regs in;
        in.eax = 0x4D00;
        auto c = m.client().call_interrupt(0x21, in);
        ASSERT_TRUE(c.ok());
        EXPECT_EQ(c.regs.ax(), code);
        c = m.client().call_interrupt(0x21, in);
        EXPECT_EQ(c.regs.ax(), 0);
    }
}

TEST(Process, TerminationRestoresVectors22To24AndFreesAllocations) {
    Machine m;
    uint32_t v22 = m.mem().vector(0x22), v23 = m.mem().vector(0x23), v24 = m.mem().vector(0x24);
    Asm a;
    a.mov_label(DX, "h").mov(AX, 0x2523).intr(0x21);
    a.mov(AX, 0x2524).intr(0x21);
    a.mov(AX, 0x2522).intr(0x21);
    a.mov(BX, 0x0100).mov(AH, 0x48).intr(0x21);  // a block of its own
    a.mov(AH, 0x4A).mov(BX, 0x0100).intr(0x21);  // and shrink itself (ES = PSP)
    exit(a, 0);
    a.label("h").iret();
    m.drives().write_file("V.COM", a.bytes());
    auto r = m.run("V.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(m.mem().vector(0x22), v22);
    EXPECT_EQ(m.mem().vector(0x23), v23);
    EXPECT_EQ(m.mem().vector(0x24), v24);
    for (auto& b : m.dos().mcb_chain())
        EXPECT_TRUE(b.owner == 0 || b.owner == m.dos().root_psp()) << b.seg;
    EXPECT_TRUE(m.dos().mcb_chain_ok());
}

TEST(Memory, AllocateResizeFree) {
    Machine m;
    Asm a;
    a.mov(AH, 0x4A).mov(BX, 0x0020).intr(0x21);  // shrink to 512 bytes
    a.mov(BX, 0x0100).mov(AH, 0x48).intr(0x21);  // A
    a.store("a", AX);
    a.mov(BX, 0xFFFF).mov(AH, 0x48).intr(0x21);  // too much: CF, AX=8, BX=largest
    a.store("err", AX).store("largest", BX);
    a.load(AX, "a").mov_es_ax();
    a.mov(BX, 0x0200).mov(AH, 0x4A).intr(0x21);  // grow A in place
    a.store("grow", AX);
    a.mov(AH, 0x49).intr(0x21);  // free A
    a.store("free", AX);
    a.mov(AH, 0).intr(0x16);
    exit(a, 0);
    a.label("a").dw(0).label("err").dw(0).label("largest").dw(0).label("grow").dw(0).label("free").dw(0);
    m.drives().write_file("M.COM", a.bytes());
    auto r = m.run("M.COM");
    ASSERT_EQ(r.reason, StopReason::KeyWait) << r.error;
    uint16_t psp = m.dos().current_psp();
    uint16_t blk = m.rw(psp, a.addr("a"));
    EXPECT_GT(blk, psp);
    EXPECT_EQ(m.rw(psp, a.addr("err")), 8);
    EXPECT_GT(m.rw(psp, a.addr("largest")), 0x1000);
    EXPECT_EQ(m.rw(psp, a.addr("grow")), 0x4A00 | (blk & 0xFF)) << "AX unchanged on success";
    EXPECT_EQ(blocks_owned_by(m, psp), 2) << "program and environment; A freed";
    EXPECT_TRUE(m.dos().mcb_chain_ok());
}

// A resident program in the style of PGX21: it stays with 31h and, asked
// through int 60h, makes itself the current process with the asker as its
// parent and the asker's stub as its terminate address.
std::string resident_program() {
    Asm a;
    a.jmp("install");
    a.label("handler");
    a.db({0x3D, 0x63, 0x00});  // cmp ax, 99
    a.jnz("done");
    a.db({0x1E, 0x0E, 0x1F});                    // push ds ; push cs ; pop ds
    a.db({0x89, 0x1E, 0x16, 0x00});              // mov [16h], bx   parent
    a.db({0x89, 0x3E, 0x0A, 0x00});              // mov [0Ah], di   terminate offset
    a.db({0x8C, 0x06, 0x0C, 0x00});              // mov [0Ch], es   terminate segment
    a.db({0xB4, 0x50, 0x8C, 0xCB, 0xCD, 0x21});  // mov ah,50h ; mov bx,cs ; int 21h
    a.db({0x1F, 0x31, 0xC0});                    // pop ds ; xor ax,ax
    a.label("done").iret();
    a.label("install");
    a.mov_label(DX, "handler").mov(AX, 0x2560).intr(0x21);
    a.mov(DX, 0x0020).mov(AX, 0x3100).intr(0x21);
    return a.bytes();
}

std::string remover_program() {
    Asm a;
    a.mov(AH, 0x62).intr(0x21);  // BX = own PSP
    a.db({0x0E, 0x07});          // push cs ; pop es
    a.mov_label(DI, "stub");
    a.mov(AX, 99).intr(0x60);
    a.store("answer", AX);
    a.mov(DL, 'A').mov(AH, 0x02).intr(0x21);
    a.mov(AX, 0x4C05).intr(0x21);  // ends the resident copy
    a.label("stub");
    a.db({0x0E, 0x1F});  // push cs ; pop ds
    a.mov(DL, 'B').mov(AH, 0x02).intr(0x21);
    a.mov(AX, 0x4C09).intr(0x21);  // ends this program
    a.label("answer").dw(0xFFFF);
    return a.bytes();
}

TEST(Process, StayResidentKeepsBlockAndRemovalThroughPspWorks) {
    Machine m;
    uint32_t old60 = m.mem().vector(0x60);
    m.drives().write_file("RES.COM", resident_program());
    auto r = m.run("RES.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.exit_type, 3);
    EXPECT_EQ(m.dos().current_psp(), m.dos().root_psp());
    uint16_t res = uint16_t(m.mem().vector(0x60) >> 16);
    ASSERT_NE(m.mem().vector(0x60), old60);
    bool found = false;
    for (auto& b : m.dos().mcb_chain())
        if (b.seg == res - 1) {
            found = true;
            EXPECT_EQ(b.owner, res);
            EXPECT_EQ(b.size, 0x20);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(blocks_owned_by(m, res), 2) << "program block and environment stay";
    EXPECT_TRUE(m.dos().mcb_chain_ok());

    // A client call reaches the resident handler (function other than 99).
    Regs in;
    in.eax = 7;
    auto c = m.client().call_interrupt(0x60, in);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.regs.ax(), 7);

    m.drives().write_file("REM.COM", remover_program());
    r = m.run("REM.COM");
    ASSERT_EQ(r.reason, StopReason::Exited) << r.error;
    EXPECT_EQ(r.out, "AB") << "the stub ran after the resident copy ended";
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_EQ(r.exit_type, 0);
    EXPECT_EQ(blocks_owned_by(m, res), 0) << "resident memory released";
    EXPECT_EQ(m.dos().current_psp(), m.dos().root_psp());
    EXPECT_EQ(m.mem().vector(0x22) & 0xFFFF, m.rom().exit_to_host);
    EXPECT_TRUE(m.dos().mcb_chain_ok());
    for (auto& b : m.dos().mcb_chain())
        EXPECT_TRUE(b.owner == 0 || b.owner == m.dos().root_psp()) << std::hex << b.seg;
}
