// The PC BIOS services the programs use: the colour text display (int 10h)
// with its BIOS data area fields, and the keyboard queue (int 16h).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cpu.h"
#include "io_device.h"
#include "memory.h"

namespace emu {

// BIOS data area, segment 0040h.
namespace bda {
constexpr uint32_t kBase = 0x400;
constexpr uint32_t kComBase = kBase + 0x00;
constexpr uint32_t kEquipment = kBase + 0x10;
constexpr uint32_t kMemoryKb = kBase + 0x13;
constexpr uint32_t kShiftFlags = kBase + 0x17;
constexpr uint32_t kKbdHead = kBase + 0x1A;
constexpr uint32_t kKbdTail = kBase + 0x1C;
constexpr uint32_t kVideoMode = kBase + 0x49;
constexpr uint32_t kColumns = kBase + 0x4A;
constexpr uint32_t kPageSize = kBase + 0x4C;
constexpr uint32_t kPageStart = kBase + 0x4E;
constexpr uint32_t kCursorPos = kBase + 0x50;  // 8 pages, column then row
constexpr uint32_t kCursorShape = kBase + 0x60;  // end line, start line
constexpr uint32_t kActivePage = kBase + 0x62;
constexpr uint32_t kCrtPort = kBase + 0x63;
constexpr uint32_t kTicks = kBase + 0x6C;
constexpr uint32_t kMidnight = kBase + 0x70;
constexpr uint32_t kBreakFlag = kBase + 0x71;
constexpr uint32_t kRowsMinus1 = kBase + 0x84;
}  // namespace bda

class Video {
public:
    explicit Video(Memory& mem) : mem_(mem) {}

    void power_on();
    // int 10h; returns with the results in r.
    void int10(Regs& r);

    void set_mode(uint8_t mode, bool clear = true);
    uint8_t mode() const { return mem_.rb(bda::kVideoMode); }
    bool text_mode() const { uint8_t m = mode(); return m <= 3 || m == 7; }
    int rows() const { return mem_.rb(bda::kRowsMinus1) + 1; }
    int columns() const { return mem_.rw(bda::kColumns); }
    // Text rows for tests of tall screens (43/50-line modes).
    void set_rows(int rows);

    int cursor_row() const { return mem_.rb(bda::kCursorPos + 1); }
    int cursor_col() const { return mem_.rb(bda::kCursorPos); }
    void set_cursor(int row, int col);
    uint16_t cursor_shape() const { return mem_.rw(bda::kCursorShape); }

    uint32_t text_base() const { return mode() == 7 ? 0xB0000 : 0xB8000; }
    uint16_t cell(int row, int col) const;
    void put_cell(int row, int col, uint16_t cell);

    // Teletype output as int 10h function 0Eh does it on page 0.
    void teletype(uint8_t ch);
    void scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right);

private:
    Memory& mem_;
};

struct Key {
    uint8_t ascii;
    uint8_t scan;
    uint16_t word() const { return uint16_t(scan << 8 | ascii); }
};

// The key queue as int 16h sees it, and port 60h with the last scan code.
class Keyboard : public IoDevice {
public:
    explicit Keyboard(Memory& mem) : mem_(mem) {}
    uint8_t in(uint16_t, Picos) override { return last_scan; }
    void out(uint16_t, uint8_t, Picos) override {}

    void push(Key k) { queue_.push_back(k); }
    bool empty() const { return queue_.empty(); }
    Key front() const { return queue_.front(); }
    Key pop() {
        Key k = queue_.front();
        queue_.pop_front();
        return k;
    }
    size_t size() const { return queue_.size(); }
    void clear() { queue_.clear(); }

    // Ctrl-Break arrives as a keyboard interrupt.
    void press_break() { break_pending_ = true; }
    bool break_pending() const { return break_pending_; }
    bool take_break() {
        bool b = break_pending_;
        break_pending_ = false;
        return b;
    }

    uint8_t shift_flags() const { return mem_.rb(bda::kShiftFlags); }
    uint8_t last_scan = 0;  // what port 60h shows

private:
    Memory& mem_;
    std::deque<Key> queue_;
    bool break_pending_ = false;
};

}  // namespace emu
