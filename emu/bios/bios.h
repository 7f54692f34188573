// The PC BIOS services the programs use, one class each: the colour text
// display (int 10h), the keyboard (int 16h and the int 09h handler's work),
// the time of day (int 1Ah and the tick in int 08h) and the system
// services (int 11h, 12h, 15h), with the BIOS data area fields they keep.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "emu/machine/clock.h"
#include "emu/machine/cpu.h"
#include "emu/machine/interrupts.h"
#include "emu/machine/io_device.h"
#include "emu/machine/memory.h"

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
constexpr uint32_t kCursorPos = kBase + 0x50;    // 8 pages, column then row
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
    // The teletype's BEL sounds the speaker through this.
    void on_bell(std::function<void()> cb) { on_bell_ = std::move(cb); }
    // Rows about to leave the text screen, told before they go: the top `n`
    // rows when a window of full width that starts at the top row scrolls
    // up (the teletype's new line, int 10h 06h), `clear` when the whole
    // window goes (06h with AL = 0, a mode set). For a transcript; rows
    // that leave at the bottom (07h) are not told.
    void on_rows_leaving(std::function<void(int n, bool clear)> cb) { on_rows_leaving_ = std::move(cb); }
    uint8_t mode() const { return mem_.rb(bda::kVideoMode); }
    bool text_mode() const {
        uint8_t m = mode();
        return m <= 3 || m == 7;
    }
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
    // The characters of B800h's rows, trailing blanks kept; the 4000 bytes
    // of B800:0000.
    std::string screen_line(int row) const;
    std::vector<std::string> screen_lines() const;
    std::vector<uint8_t> screen_raw() const;

    // Teletype output as int 10h function 0Eh does it on page 0.
    void teletype(uint8_t ch);
    void scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right);

private:
    // int 10h goes through a table: a row per function and its handler.
    using Service = void (Video::*)(Regs& r);
    struct ServiceRow {
        uint8_t ah;
        Service run;
    };
    static const ServiceRow kServices[];
    static Service service(uint8_t ah);
    void fn_unsupported(Regs& r);
    void fn_set_mode(Regs& r);
    void fn_set_cursor_shape(Regs& r);
    void fn_set_cursor(Regs& r);
    void fn_get_cursor(Regs& r);
    void fn_select_page(Regs& r);
    void fn_scroll(Regs& r);  // 06h, 07h
    void fn_read_cell(Regs& r);
    void fn_write_cells(Regs& r);  // 09h, 0Ah
    void fn_teletype(Regs& r);
    void fn_get_mode(Regs& r);
    void fn_font(Regs& r);
    void fn_alternate_select(Regs& r);
    void fn_display_combination(Regs& r);

    Memory& mem_;
    std::function<void()> on_bell_;
    std::function<void(int, bool)> on_rows_leaving_;
};

struct Key {
    uint8_t ascii;
    uint8_t scan;
    uint16_t word() const { return uint16_t(scan << 8 | ascii); }
};

// The keyboard: the key queue as int 16h sees it, port 60h with the last
// scan code, and the keys the host presses.
class Keyboard : public IoDevice {
public:
    Keyboard(Memory& mem, Interrupts& irq) : mem_(mem), irq_(irq) {}
    uint8_t in(uint16_t, Picos) override { return last_scan; }
    void out(uint16_t, uint8_t, Picos) override {}

    // --- Keys from the host --------------------------------------------------
    void push_key(uint8_t ascii, uint8_t scan = 0) {
        push({ascii, scan});
        last_scan = scan;
    }
    void push_extended(uint8_t scan) { push_key(0, scan); }
    void type(const std::string& text);  // ASCII with the scan codes of a US keyboard
    void press_ctrl_c() { push_key(0x03, 0x2E); }
    // Ctrl-Break comes through the keyboard interrupt: the BIOS calls
    // int 1Bh, then queues 0000h.
    void press_ctrl_break() {
        break_pending_ = true;
        irq_.raise_keyboard();
    }
    // PrtSc: the keyboard interrupt calls int 05h, the print-screen service.
    void press_print_screen() {
        print_screen_pending_ = true;
        irq_.raise_keyboard();
    }
    size_t keys_pending() const { return queue_.size(); }

    // Called when a program waits for a key and the queue is empty; it may
    // push keys, or let virtual time run to the next timer tick, and returns
    // false to stop the machine (see Machine::on_key_wait).
    void on_key_wait(std::function<bool()> hook) { hook_ = std::move(hook); }
    // Blocks the current service until a key arrives: true when one is
    // there; false when the machine must stop (the hook said so, or a
    // keyboard interrupt or the tick the hook waited for must be taken
    // first) and run the service again.
    bool wait();
    // After wait() returned false: true when a keyboard interrupt or a
    // timer tick must be taken before the service runs again; false when
    // the hook said stop (a Ctrl-Break or PrtSc it pressed is then taken
    // when the machine runs on, and the hook is not asked again before that).
    bool interrupt_first() const { return !hook_said_stop_ && (interrupt_pending() || tick_first_); }
    // A Ctrl-Break or PrtSc that the int 09h handler has not seen yet.
    bool interrupt_pending() const { return break_pending_ || print_screen_pending_; }

    // --- The queue -----------------------------------------------------------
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
    bool break_pending() const { return break_pending_; }

    // --- BIOS ----------------------------------------------------------------
    // int 16h; false: waits for a key, run again later.
    bool int16(Regs& r);
    // Inside the int 09h handler: AL = 1 for Ctrl-Break, 2 for PrtSc, else 0.
    void irq(Regs& r);
    // After the handler's int 1Bh: the break key's 0000h in the queue.
    void break_done() { push({0, 0}); }

    uint8_t shift_flags() const { return mem_.rb(bda::kShiftFlags); }
    uint8_t last_scan = 0;  // what port 60h shows

private:
    // A program that only polls int 16h is waiting for a key too: after
    // this many empty polls in a row it gets the key-wait treatment.
    static constexpr int kIdlePolls = 1000;
    Memory& mem_;
    Interrupts& irq_;
    std::deque<Key> queue_;
    std::function<bool()> hook_;
    bool break_pending_ = false;
    bool print_screen_pending_ = false;
    int empty_polls_ = 0;
    bool hook_said_stop_ = false;
    bool tick_first_ = false;
};

// The time of day: the tick count that int 08h advances and int 1Ah reads.
class TimeOfDay {
public:
    TimeOfDay(Memory& mem, Clock& clock) : mem_(mem), clock_(clock) {}
    void int1a(Regs& r);
    // Inside the int 08h handler.
    void tick();
    // Virtual time that the handler's own work costs per tick.
    void set_handler_cost(Picos ps) { handler_ps_ = ps; }

private:
    Memory& mem_;
    Clock& clock_;
    Picos handler_ps_ = 0;
};

// Equipment list (int 11h), memory size (int 12h) and the AT system
// services (int 15h), of which none is offered.
class SystemBios {
public:
    explicit SystemBios(Memory& mem) : mem_(mem) {}
    void int11(Regs& r) { Regs::set16(r.eax, mem_.rw(bda::kEquipment)); }
    void int12(Regs& r) { Regs::set16(r.eax, mem_.rw(bda::kMemoryKb)); }
    void int15(Regs& r);

private:
    Memory& mem_;
};

}  // namespace emu
