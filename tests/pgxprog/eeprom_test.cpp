// PGXPROG and the 24Cxx parts on the emulated PC: each name writes its
// part's page, a smaller chip than named is found before anything is
// written, no line follows a half-written progress figure, and Ctrl-C
// ends a WRITE between pages with the session closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/chips/eeprom24c.h"
#include "prog_pc.h"

using namespace pgxprog_test;

namespace {

using K = emu::Eeprom24c;

std::string violations_of(const emu::Chip& chip) {
    std::string all;
    for (const emu::ChipViolation& v : chip.violations())
        all += v.text() + "\n";
    return all;
}

// A different byte in every cell, with a pattern of its own per block.
std::string pattern(size_t size) {
    std::string image(size, 0);
    for (size_t a = 0; a < size; a++)
        image[a] = char(a * 7 + (a >> 8) * 0x55 + 1);
    return image;
}

std::string memory_of(const K& chip) { return std::string(chip.memory().begin(), chip.memory().end()); }

// The console as a terminal shows it: CR goes back to the line's start,
// what follows overwrites; trailing blanks dropped.
std::vector<std::string> screen_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    size_t col = 0;
    for (char c : text) {
        std::string& line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            col = 0;
        } else if (c == '\r') {
            col = 0;
        } else {
            if (col >= line.size())
                line.resize(col + 1, ' ');
            line[col++] = c;
        }
    }
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

bool on_screen(const std::string& text, const std::string& line) {
    for (const std::string& l : screen_lines(text))
        if (l == line)
            return true;
    return false;
}

TEST(Eeproms, EachNameWritesItsPartsPage) {
    const struct {
        K::Kind kind;
        const char* name;
        int exit_code;
    } cases[] = {
        {K::k24c01a, "24C01A", 0},
        {K::k24c02a, "24C02A", 0},
        {K::k24c04a, "24C04A", 0},
        // The plain names' larger pages wrap on these parts: the verify
        // finds it.
        {K::k24c02a, "24C02", 4},
        {K::k24c04a, "24C04", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        K chip(c.kind);
        ProgPc pc(&chip);
        ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
        const std::string image = pattern(chip.size());
        pc.m.drives().write_file("IMAGE.BIN", image);
        ProgRun r = pc.prog(std::string(c.name) + " WRITE IMAGE.BIN");
        EXPECT_EQ(r.exit_code(), c.exit_code) << r.out;
        if (c.exit_code == 0) {
            EXPECT_EQ(r.out, "Wrote the " + std::string(c.name) + ", verified.\r\n");
            EXPECT_EQ(memory_of(chip), image);
            EXPECT_EQ(chip.write_cycles(), int(chip.size()) / chip.page_size());
        } else {
            EXPECT_EQ(r.out.substr(0, 24), "Verify failed at 0000h: ") << r.out;
        }
        EXPECT_EQ(violations_of(chip), "");
    }
}

TEST(Eeproms, ASmallerChipIsFoundBeforeAnythingIsWritten) {
    const struct {
        K::Kind kind;  // in the socket
        const char* args;
        const char* says;
    } cases[] = {
        {K::k24c04, "24C16 WRITE C16.BIN",
         "The 24C16 does not answer at 0200h: is a smaller chip in the programmer?\r\n"},
        {K::k24c04, "24C16 ERASE", "The 24C16 does not answer at 0200h: is a smaller chip in the programmer?\r\n"},
        {K::k24c02, "24C08 ERASE", "The 24C08 does not answer at 0100h: is a smaller chip in the programmer?\r\n"},
        {K::k24c08, "24C16 READ X.BIN", "The 24C16 does not answer at 0400h: is a smaller chip in the programmer?\r\n"},
        {K::k24c04a, "24C08 BLANK", "The 24C08 does not answer at 0200h: is a smaller chip in the programmer?\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        K chip(c.kind);
        const std::string before = pattern(chip.size());
        chip.memory().assign(before.begin(), before.end());
        ProgPc pc(&chip);
        ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
        pc.m.drives().write_file("C16.BIN", std::string(2048, '\x3C'));
        ProgRun r = pc.prog(c.args);
        EXPECT_EQ(r.exit_code(), 3);
        EXPECT_EQ(r.out, c.says);
        EXPECT_EQ(memory_of(chip), before);
        EXPECT_EQ(chip.write_cycles(), 0);
        EXPECT_FALSE(pc.m.drives().file_exists("X.BIN"));
        EXPECT_EQ(violations_of(chip), "");
    }
}

// READ writes the file whole under a temporary name next to it, then puts
// it in the place of the old one; a file that has the first temporary
// name is left alone.
TEST(Files, ReadReplacesTheFileWhole) {
    K chip(K::k24c02);
    const std::string image = pattern(256);
    chip.memory().assign(image.begin(), image.end());
    ProgPc pc(&chip);
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    pc.m.drives().write_file("OUT.BIN", "the old contents");
    pc.m.drives().write_file("PGXPROG0.$$$", "a user's file");
    ProgRun r = pc.prog("24C02 READ OUT.BIN");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(pc.m.drives().read_file("OUT.BIN"), image);
    EXPECT_EQ(pc.m.drives().read_file("PGXPROG0.$$$"), "a user's file");
    EXPECT_FALSE(pc.m.drives().file_exists("PGXPROG1.$$$"));
    // Devices are written directly.
    r = pc.prog("24C02 READ CON");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_NE(r.console.find(":00000001FF\r\n"), std::string::npos) << r.console;
    r = pc.prog("24C02 READ NUL");
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_FALSE(pc.m.drives().file_exists("PGXPROG1.$$$"));
    EXPECT_EQ(pc.m.drives().read_file("PGXPROG0.$$$"), "a user's file");
    EXPECT_EQ(violations_of(chip), "");
}

// A chip that leaves the socket when the test says so.
class Pullable : public emu::ProgrammerTarget {
public:
    explicit Pullable(emu::ProgrammerTarget* chip) : chip_(chip) {}
    bool pulled = false;
    bool cts(const emu::ProgrammerLines& lines, emu::Picos now) override {
        return pulled ? lines.dtr : chip_->cts(lines, now);
    }
    void clock(bool rising, const emu::ProgrammerLines& lines, emu::Picos now) override {
        if (!pulled)
            chip_->clock(rising, lines, now);
    }
    void data(const emu::ProgrammerLines& lines, emu::Picos now) override {
        if (!pulled)
            chip_->data(lines, now);
    }

private:
    emu::ProgrammerTarget* chip_;
};

// PGXPROG's lines and progress figure both on the console.
struct Halfway {
    K chip{K::k24c16};
    Pullable socket{&chip};
    ProgPc pc{&socket};
    std::string image = pattern(2048);

    // Starts PGXPROG (a WRITE or a VERIFY of the whole 24C16) and stops
    // the PC in the middle.
    void start(const char* args) {
        ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
        pc.m.drives().write_file("FULL.BIN", image);
        emu::Limits limits;
        limits.max_instructions = 0;
        limits.max_time = pc.m.now() + emu::kPicosPerSecond / 2;
        emu::RunResult r = pc.m.run(PGXPROG_EXE, args, limits);
        ASSERT_EQ(r.reason, emu::StopReason::Budget) << r.error;
    }
    emu::RunResult finish() {
        emu::Limits limits;
        limits.max_instructions = 0;
        limits.max_time = pc.m.now() + 60 * emu::kPicosPerSecond;
        return pc.m.resume(limits);
    }
};

// The labels the progress figure showed, in order, each once.
std::vector<std::string> progress_labels(const std::string& console) {
    std::vector<std::string> labels;
    size_t at = 0;
    while ((at = console.find('\r', at)) != std::string::npos) {
        size_t end = console.find_first_of(" \r", ++at);
        std::string label = console.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!label.empty() && (labels.empty() || labels.back() != label))
            labels.push_back(label);
    }
    return labels;
}

// The progress figure says what PGXPROG does: a WRITE writes, then
// verifies what it wrote; a VERIFY verifies; a READ reads.
TEST(Messages, TheProgressFigureSaysWhatIsDone) {
    K chip{K::k24c02};
    ProgPc pc{&chip};
    ASSERT_EQ(pc.pgx21("COM1").exit_code, 0);
    pc.m.drives().write_file("IMAGE.BIN", pattern(256));
    const struct {
        const char* args;
        std::vector<std::string> labels;
    } cases[] = {
        {"24C02 WRITE IMAGE.BIN", {"Writing", "Verifying"}},
        {"24C02 VERIFY IMAGE.BIN", {"Verifying"}},
        {"24C02 READ BACK.BIN", {"Reading"}},
    };
    for (const auto& c : cases) {
        ProgRun r = pc.prog(c.args);
        EXPECT_EQ(r.exit_code(), 0) << c.args << ": " << r.out;
        EXPECT_EQ(progress_labels(r.console), c.labels) << c.args << ": " << r.console;
    }
}

// The chip pulled out in the middle of a WRITE and of a VERIFY.
TEST(Messages, NoLineFollowsAHalfWrittenProgressFigure) {
    for (const char* args : {"24C16 WRITE FULL.BIN", "24C16 VERIFY FULL.BIN"}) {
        SCOPED_TRACE(args);
        Halfway h;
        h.start(args);
        h.socket.pulled = true;
        emu::RunResult r = h.finish();
        ASSERT_TRUE(r.exited()) << r.error;
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_NE(r.out.find('%'), std::string::npos) << r.out;
        EXPECT_TRUE(on_screen(r.out, "The 24C16 does not answer: is it in the programmer?")) << r.out;
    }
}

// Ctrl-C during a WRITE: DOS notices it at the next progress figure,
// between two pages; the exit routine closes the session (SCL low, the
// driver's power-up state) and says the chip is partly written; PGXPROG
// ends with 255, the code its usage text gives for Ctrl-C.
TEST(CtrlC, EepromWriteStopsBetweenPagesWithTheSessionClosed) {
    Halfway h;
    h.start("24C16 WRITE FULL.BIN");
    ASSERT_GT(h.chip.write_cycles(), 8);
    h.pc.m.keyboard().press_ctrl_c();
    emu::RunResult r = h.finish();
    ASSERT_TRUE(r.exited()) << r.error;
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(on_screen(r.out, "Stopped: the 24C16 is partly written.")) << r.out;
    EXPECT_FALSE(h.pc.programmer.lines().rts);
    EXPECT_FALSE(h.pc.programmer.lines().dtr);
    int cycles = h.chip.write_cycles();
    EXPECT_LT(cycles, 128);
    EXPECT_EQ(h.chip.memory()[16 * cycles - 1], uint8_t(h.image[16 * cycles - 1]));  // whole pages
    EXPECT_EQ(h.chip.memory()[2047], 0xFF);
    EXPECT_EQ(violations_of(h.chip), "");
    ProgRun again = h.pc.prog("24C16 WRITE FULL.BIN");
    EXPECT_EQ(again.exit_code(), 0) << again.out;
    EXPECT_EQ(memory_of(h.chip), h.image);
    EXPECT_EQ(violations_of(h.chip), "");
}

}  // namespace
