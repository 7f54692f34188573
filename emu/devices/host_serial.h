// COM1's lines on a serial port of the host: dosrun --com1 serial:DEVICE.
//
// A device programmer on a real port (DTR data out, RTS clock, CTS data in,
// TxD held at space for the programming voltage) driven by the program on
// the emulated PC, with the program's timing kept in wall-clock time by a
// TimingLock (timing_lock.h):
//
//   UART (uart.h)            port (termios ioctls)
//   MCR DTR, RTS             TIOCMBIS / TIOCMBIC: one call per direction,
//                            so one MCR write raising (or dropping) both
//                            lines is one call, DTR and RTS together
//   TxD at space             TIOCSBRK, back at mark: TIOCCBRK (below)
//   MSR CTS, DSR, RI, DCD    TIOCMGET, when the program reads MSR
//
// Every operation goes through the lock: a line change is made no earlier
// than its virtual time in the lock, and the wall-clock gap between two
// operations is never shorter than their virtual gap (a change counts from
// the moment its ioctl returned). A read of MSR also waits until `settle`
// has passed since the last change ended, so that it returns the lines as
// they stand then: a programmer's RC and level shifters, a USB adapter's
// status packets.
//
// TxD. The port can hold break or not; it cannot send the UART's bit
// cells. The port's break follows the UART's TxD level (the break bit of
// LCR, and the start and zero data bits of characters, which hold TxD at
// space as break does), except that a mark shorter than kBridge between
// two spaces, with no other operation in between, keeps break on: the
// stop bits of characters sent back to back (8.7 us at 115,200 bit/s, as
// in PGX21's start sequence), which a programmer's VPP filter bridges and
// no pair of ioctls could make that short. A mark is therefore decided
// when the next operation comes, at the next slice of the PC's run loop
// (poll()) or before the PC waits for input (flush()); made late, it makes
// the lock's offset grow like any late operation. Characters are not sent
// as bytes.
//
// MSR is read from the port only when the program reads MSR (SerialGate
// below); the UART's other samples of its inputs (after an MCR write, an
// IIR read) answer the lines as last read.
//
// Safe end: end() drops the lines (break off, DTR and RTS off), puts the
// port's settings back and closes it; it runs on the normal path, at
// exit() (atexit) and from the handlers of the signals that end the
// process (guard_process()). A SIGKILL runs nothing: the port's HUPCL
// setting, on while dosrun has the port, makes the kernel drop DTR and
// RTS when it closes the port, and a 8250-family driver clears break then.
//
// Not modelled: the port's data path (nothing is sent or received), OUT1
// and OUT2, loopback (the UART's own loopback stays inside the UART), the
// modem-status interrupt from the port (the UART sees changes when MSR is
// read).
#pragma once
#include <termios.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "emu/devices/timebase.h"
#include "emu/devices/timing_lock.h"
#include "emu/devices/uart.h"
#include "emu/machine/io_device.h"

namespace emu {

struct HostSerialSettings {
    std::string device;
    Picos settle = 10 * kPicosPerMicro;
    bool lock = true;  // lock=off: a test aid, no timing kept
};

// "serial:DEVICE[,settle=MICROSECONDS][,lock=off]" into `out`; "" or what
// is wrong with it.
std::string parse_host_serial(const std::string& spec, HostSerialSettings* out);

class HostSerial : public LineDevice {
public:
    // Marks shorter than this between two spaces keep break on.
    static constexpr Picos kBridge = 50 * kPicosPerMicro;

    explicit HostSerial(const HostSerialSettings& settings);
    ~HostSerial() override;

    // Opens and claims the port, with the lines dropped. "" or why not.
    std::string open();
    bool is_open() const { return fd_ >= 0; }
    const HostSerialSettings& settings() const { return settings_; }
    // Virtual time `now` is the wall clock now.
    void start(Picos now);

    // --- LineDevice (from the UART) ---
    void dtr(bool level, Picos now) override;
    void rts(bool level, Picos now) override;
    void txd(bool mark, Picos now) override;
    bool cts(Picos now) override;

    // The changes reported between begin_together() and end_together()
    // come from one register write and go out together at `now`.
    void begin_together();
    void end_together(Picos now);
    // MSR is read at `now`: the lines from the port, after the settle time;
    // DSR, RI and DCD go to `uart`.
    void read_status(Picos now, Uart& uart);
    // Between slices of the run: a pending mark at least kBridge old goes
    // out. Before a wait for input: any pending mark goes out.
    void poll(Picos now);
    void flush();

    // Drops the lines, restores the port's settings and closes it. Safe to
    // call more than once, and from a signal handler.
    void end();
    // end() on the normal path: a pending mark goes out first, and the
    // lines' drop is noted for the trace.
    void finish();
    // atexit and the handlers of signals that end the process call end()
    // of the open port. Call after the terminal's own handlers are set:
    // the ones found are called after end().
    static void guard_process(HostSerial* port);

    // The lines as they reached the port, on the virtual time axis of the
    // lock (virtual time at the start plus wall time since then), for the
    // trace.
    struct PortEvent {
        Picos time;
        char line;  // 'D' DTR, 'R' RTS, 'B' break, 'C' CTS
        bool level;
    };
    const std::vector<PortEvent>& events() const { return events_; }

    // Figures for the end of the run.
    struct Figures {
        uint64_t changes = 0, reads = 0, bridged = 0;
        int64_t offset = 0;        // ns the lock fell behind, in all
        int64_t longest_call = 0;  // ns, the slowest ioctl
    };
    Figures figures() const;
    // The first call the port refused ("" while none did): an adapter
    // unplugged, a port that went away. The session must stop.
    const std::string& failure() const { return failure_; }
    std::string describe() const;

private:
    // Makes the open port ours: a terminal with modem-control lines, locked
    // and held exclusively, raw, with HUPCL; its settings saved for end().
    // "" or why not.
    std::string claim(int fd);
    void apply_lines(Picos now);
    void apply_break(bool on, Picos now);
    void decide_mark(Picos now, bool force);
    int64_t call(unsigned long request, int* arg, Picos now);
    void note(char line, bool level, int64_t wall);
    void check(int rc, const char* what);
    Picos axis(int64_t wall) const;

    HostSerialSettings settings_;
    TimingLock lock_;
    int fd_ = -1;
    termios saved_{};
    bool saved_ok_ = false;

    // What the UART wants and what the port has.
    bool want_dtr_ = false, want_rts_ = false;
    bool port_dtr_ = false, port_rts_ = false, port_break_ = false;
    bool together_ = false;
    bool mark_pending_ = false;
    Picos mark_at_ = 0;
    bool cts_ = false;
    int64_t last_change_end_ = 0;

    Picos axis_virtual_ = 0;
    int64_t axis_wall_ = 0;
    std::vector<PortEvent> events_;
    Figures figures_;
    std::string failure_;
};

// COM1's registers with the port's timing: stands on the port bus in
// front of the UART and hands every access on to it; a read of MSR first
// reads the port, and an MCR write's line changes go out together.
class SerialGate : public IoDevice {
public:
    SerialGate(Uart& uart, HostSerial& port) : uart_(uart), port_(port) {}
    uint8_t in(uint16_t port, Picos now) override;
    void out(uint16_t port, uint8_t value, Picos now) override;

private:
    Uart& uart_;
    HostSerial& port_;
};

// The VCD trace `vcd` with the port's lines as they reached it (a scope
// "port": DTR, RTS, BRK, CTS) added, written to `out`: the trace file is
// then written once, whole, by its one writer.
void add_port_scope(std::istream& vcd, std::ostream& out, const std::vector<HostSerial::PortEvent>& events);

}  // namespace emu
