// An 8250/16450/16550 UART at base+0 .. base+7, as on a PC serial card.
//
// Only the parts a line-driving program needs are real: the divisor latch,
// the transmitter with its holding register (or 16-byte FIFO) and shift
// register running at the divisor's bit rate, break, the modem-control
// outputs, the modem-status inputs with their delta bits, loopback and the
// interrupt identification. Nothing is received from the line; in loopback
// the transmitter's characters arrive in the receiver buffer.
//
// The transmitter runs lazily: a character written to THR fixes the times of
// all its TxD edges, and those edges are handed to the attached LineDevice
// when the CPU next touches the UART (or sync() is called), before anything
// else is reported, so the device sees one timeline in time order. When one
// MCR write changes DTR and RTS together, DTR is reported first: a device
// that clocks on RTS sees the data that goes with the clock.
#pragma once
#include <cstdint>
#include <cstddef>
#include <deque>
#include <vector>

#include "emu/machine/io_device.h"

namespace emu {

class Uart : public IoDevice {
public:
    enum Kind { k8250, k16450, k16550 };

    // Register offsets from the base port.
    enum : uint8_t { kRbrThr = 0, kIer = 1, kIirFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };
    // Register bits used by callers and tests.
    static constexpr uint8_t kLcrBreak = 0x40, kLcrDlab = 0x80;
    static constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
    static constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrBi = 0x10, kLsrThre = 0x20, kLsrTemt = 0x40;
    static constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08, kMsrCts = 0x10,
                             kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;

    explicit Uart(uint16_t base, Kind kind = k16550);

    uint8_t in(uint16_t port, Picos now) override;
    void out(uint16_t port, uint8_t value, Picos now) override;

    // What hangs on the connector. The device is taken to have seen the
    // idle lines (DTR and RTS off, TxD mark); lines that are not idle are
    // reported at `now`.
    void attach(LineDevice* device, Picos now = 0);
    // Runs the transmitter up to `now`, reporting its TxD edges.
    void sync(Picos now);

    // The inputs the LineDevice interface does not carry (default off).
    void set_modem_inputs(bool dsr, bool ri, bool dcd);

    // --- Inspection for tests ---
    uint16_t base() const { return base_; }
    Kind kind() const { return kind_; }
    uint16_t divisor() const { return divisor_; }
    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t scratch() const { return scr_; }
    bool fifo_enabled() const { return fifo_on_; }
    bool break_on() const { return lcr_ & kLcrBreak; }
    bool loopback() const { return mcr_ & kMcrLoop; }
    // The lines as the device sees them (DTR and RTS off in loopback). TxD
    // is as of the last access or sync().
    bool dtr_line() const { return dtr_out_; }
    bool rts_line() const { return rts_out_; }
    bool txd_line() const { return txd_out_; }
    // Length of one bit cell at the current divisor.
    Picos bit_time() const;
    // Characters waiting in THR or the transmit FIFO, not yet shifting.
    size_t tx_waiting() const { return tx_fifo_.size(); }

    struct RegWrite {
        Picos time;
        uint8_t offset;
        uint8_t value;
        bool dlab;  // LCR bit 7 at the time of the write
    };
    const std::vector<RegWrite>& writes() const { return writes_; }
    void clear_writes() { writes_.clear(); }
    // The log is on from the start; a long interactive run may turn it off.
    void log_writes(bool on) { log_writes_ = on; }

    // Every character the shift register has started, with its frame.
    struct SentChar {
        Picos start;
        Picos end;  // end of the last stop bit
        uint8_t value;
    };
    const std::vector<SentChar>& sent() const { return sent_; }

private:
    // One serial frame as levels over half-bit cells: start bit, data bits
    // LSB first, optional parity, stop bit(s) lumped into one mark cell.
    // Frames sent back to back share one time origin, so that their edges
    // stay on the baud clock's grid instead of collecting rounding.
    struct Frame {
        Picos origin = 0;
        uint32_t origin_half = 0;  // where this frame begins, from origin
        uint16_t divisor = 1;
        uint8_t value = 0;
        uint8_t cells = 0;
        uint8_t next = 0;  // the next cell whose leading edge is due
        bool level[12] = {};
        uint8_t begin_half[12] = {};
        uint8_t end_half = 0;
        Picos cell_time(int cell) const;
        Picos end_time() const;
        Picos start_time() const { return cell_time(0); }
    };

    void advance(Picos now);
    void start_frame(uint8_t value, Picos t, bool follows = false);
    void finish_frame(Picos t);
    // The character at the head of THR or the transmit FIFO enters the
    // shifter at `t`; THR left empty raises THRE.
    void shift_next(Picos t, bool follows = false);
    void report_txd(Picos t);
    void report_modem_outputs(Picos now);
    void sample_modem_status(Picos now);
    bool thre() const { return tx_fifo_.empty(); }
    uint8_t read_lsr();
    uint8_t read_iir(Picos now);
    void write_thr(uint8_t value, Picos now);
    void write_ier(uint8_t value);
    void write_fcr(uint8_t value);
    size_t tx_capacity() const { return fifo_on_ ? 16 : 1; }
    Picos clamp(Picos now);

    uint16_t base_;
    Kind kind_;
    LineDevice* device_ = nullptr;
    Picos last_time_ = 0;

    uint16_t divisor_ = 12;  // 9600 bit/s, what a PC BIOS usually sets
    uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
    uint8_t rbr_ = 0;
    uint8_t lsr_errors_ = 0;  // OE, PE, FE, BI: cleared by reading LSR
    bool data_ready_ = false;
    bool fifo_on_ = false;
    bool thre_pending_ = false;  // THRE interrupt, until IIR read or THR write

    // Modem status: the four inputs as last sampled, and latched deltas.
    uint8_t msr_lines_ = 0;
    uint8_t msr_deltas_ = 0;
    bool in_dsr_ = false, in_ri_ = false, in_dcd_ = false;

    std::deque<uint8_t> tx_fifo_;
    bool shifting_ = false;
    bool shifter_mark_ = true;
    Frame frame_;

    // Levels last reported to the device.
    bool dtr_out_ = false, rts_out_ = false, txd_out_ = true;

    bool log_writes_ = true;
    std::vector<RegWrite> writes_;
    std::vector<SentChar> sent_;
};

}  // namespace emu
