// Whatever way kepview ends, the machine is left as it was found: every
// interrupt vector back (the runtime takes over 00h, 23h, 24h and 3Fh and
// the console 1Bh), and every memory block the program had freed. Checked
// from outside the program, on the emulated PC.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "emu/machine/machine.h"

namespace {

struct Ending {
    const char* name;
    std::string capture;  // contents of KEP.SCN ("" = none)
    // One entry per key request of the program, in order.
    std::vector<std::function<void(emu::Machine&)>> keys;
    int exit_code;
};

std::string screens(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(4000, char('A' + i));
    return s;
}

std::vector<emu::McbInfo> owned_blocks(const emu::Machine& m) {
    std::vector<emu::McbInfo> owned;
    for (const emu::McbInfo& b : m.dos().mcb_chain())
        if (b.owner != 0)
            owned.push_back(b);
    return owned;
}

const uint8_t kScanPgDn = 0x51, kScanDel = 0x53;

void esc(emu::Machine& m) { m.keyboard().push_key(27, 1); }
void any_key(emu::Machine& m) { m.keyboard().type("x"); }
void pg_dn(emu::Machine& m) { m.keyboard().push_extended(kScanPgDn); }
void del(emu::Machine& m) { m.keyboard().push_extended(kScanDel); }
// Ctrl-Break while the program waits: its int 1Bh hook is in place.
void break_key(emu::Machine& m) { m.keyboard().press_ctrl_break(); }

std::vector<Ending> endings() {
    return {
        {"EscAtPrompt", screens(2), {esc}, 0},
        {"EscWhileViewing", screens(2), {any_key, pg_dn, esc}, 0},
        {"MissingFile", "", {any_key}, 0},
        {"ShortFile", std::string(3999, 'x'), {any_key}, 0},
        {"CtrlBreakWhileViewing", screens(3), {any_key, pg_dn, break_key}, 255},
        {"CtrlBreakAtPrompt", screens(1), {break_key}, 255},
        {"DeleteThenEsc", screens(3), {any_key, del, esc}, 0},
    };
}

class LeavesMachine : public ::testing::TestWithParam<Ending> {};

TEST_P(LeavesMachine, AsItFoundIt) {
    const Ending& e = GetParam();
    emu::Machine m;
    if (!e.capture.empty())
        m.drives().write_file("KEP.SCN", e.capture);

    std::array<uint32_t, 256> before;
    for (int n = 0; n < 256; n++)
        before[n] = m.mem().vector((uint8_t)n);
    std::vector<emu::McbInfo> blocks_before = owned_blocks(m);

    size_t next = 0;
    m.on_key_wait([&](emu::Machine& mm) {
        if (next == e.keys.size())
            return false;
        e.keys[next++](mm);
        return true;
    });
    emu::RunResult r = m.run(KEPVIEW_EXE);
    ASSERT_TRUE(r.exited()) << "stopped with reason " << int(r.reason) << ": " << r.error;
    EXPECT_EQ(r.exit_code, e.exit_code);

    for (int n = 0; n < 256; n++)
        EXPECT_EQ(m.mem().vector((uint8_t)n), before[n]) << "vector " << std::hex << n;
    std::vector<emu::McbInfo> blocks_after = owned_blocks(m);
    ASSERT_EQ(blocks_after.size(), blocks_before.size());
    for (size_t i = 0; i < blocks_after.size(); i++) {
        EXPECT_EQ(blocks_after[i].seg, blocks_before[i].seg);
        EXPECT_EQ(blocks_after[i].size, blocks_before[i].size);
        EXPECT_EQ(blocks_after[i].owner, blocks_before[i].owner);
    }
    EXPECT_TRUE(m.dos().mcb_chain_ok());
}

INSTANTIATE_TEST_SUITE_P(endings, LeavesMachine, ::testing::ValuesIn(endings()),
                         [](const ::testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

}  // namespace
