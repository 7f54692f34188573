#include "emu/devices/uart.h"

#include "emu/devices/timebase.h"

namespace emu {

Uart::Uart(uint16_t base, Kind kind) : base_(base), kind_(kind) {}

Picos Uart::clamp(Picos now) {
    // The bus never goes back in time; guard the device's timeline anyway.
    if (now < last_time_)
        now = last_time_;
    last_time_ = now;
    return now;
}

Picos Uart::bit_time() const { return UartHalfBitsTime(divisor_, 2); }

Picos Uart::Frame::cell_time(int cell) const {
    return origin + UartHalfBitsTime(divisor, origin_half + begin_half[cell]);
}

Picos Uart::Frame::end_time() const { return origin + UartHalfBitsTime(divisor, origin_half + end_half); }

void Uart::attach(LineDevice* device, Picos now) {
    now = clamp(now);
    device_ = device;
    if (!device_)
        return;
    if (dtr_out_)
        device_->dtr(true, now);
    if (rts_out_)
        device_->rts(true, now);
    if (!txd_out_)
        device_->txd(false, now);
}

void Uart::set_modem_inputs(bool dsr, bool ri, bool dcd) {
    in_dsr_ = dsr;
    in_ri_ = ri;
    in_dcd_ = dcd;
}

void Uart::sync(Picos now) { advance(clamp(now)); }

// --- Transmitter ---

void Uart::report_txd(Picos t) {
    // In loopback the transmitter is cut off the line, which idles at mark;
    // otherwise break forces space over whatever the shifter is sending.
    bool mark = loopback() || (!break_on() && shifter_mark_);
    if (mark == txd_out_)
        return;
    txd_out_ = mark;
    if (device_)
        device_->txd(mark, t);
}

void Uart::start_frame(uint8_t value, Picos t, bool follows) {
    // Frame format from LCR as it is when the character enters the shifter.
    int data_bits = 5 + (lcr_ & 3);
    bool parity = lcr_ & 0x08;
    Frame& f = frame_;
    if (follows && f.divisor == divisor_) {
        f.origin_half += f.end_half;
    } else {
        f.origin = t;
        f.origin_half = 0;
    }
    f.divisor = divisor_;
    f.value = value;
    int cell = 0;
    f.level[cell++] = false;  // start bit
    int ones = 0;
    for (int i = 0; i < data_bits; ++i) {
        bool bit = (value >> i) & 1;
        ones += bit;
        f.level[cell++] = bit;
    }
    if (parity) {
        bool even = lcr_ & 0x10, stick = lcr_ & 0x20;
        // Even parity makes the count of ones even, odd makes it odd; stick
        // parity sends a fixed mark (odd) or space (even).
        bool odd_ones = ones & 1;
        f.level[cell++] = stick ? !even : even ? odd_ones : !odd_ones;
    }
    f.level[cell++] = true;  // stop bit(s)
    f.cells = static_cast<uint8_t>(cell);
    for (int i = 0; i < cell; ++i)
        f.begin_half[i] = static_cast<uint8_t>(2 * i);
    int stop_halves = !(lcr_ & 0x04) ? 2 : data_bits == 5 ? 3 : 4;
    f.end_half = static_cast<uint8_t>(2 * (cell - 1) + stop_halves);
    f.next = 1;
    shifting_ = true;
    shifter_mark_ = f.level[0];
    sent_.push_back({f.start_time(), f.end_time(), value});
    report_txd(t);
}

void Uart::finish_frame(Picos t) {
    shifting_ = false;
    shifter_mark_ = true;
    if (loopback()) {
        // The receiver hears the transmitter inside the chip.
        if (data_ready_)
            lsr_errors_ |= kLsrOe;
        rbr_ = frame_.value;
        data_ready_ = true;
    }
    if (!tx_fifo_.empty())
        shift_next(t, true);  // the next character follows the stop bit with no gap
    else
        report_txd(t);
}

void Uart::shift_next(Picos t, bool follows) {
    uint8_t next = tx_fifo_.front();
    tx_fifo_.pop_front();
    if (tx_fifo_.empty())
        thre_pending_ = true;
    start_frame(next, t, follows);
}

void Uart::advance(Picos now) {
    while (shifting_) {
        if (frame_.next < frame_.cells) {
            Picos t = frame_.cell_time(frame_.next);
            if (t > now)
                return;
            shifter_mark_ = frame_.level[frame_.next++];
            report_txd(t);
        } else {
            Picos t = frame_.end_time();
            if (t > now)
                return;
            finish_frame(t);
        }
    }
}

// --- Modem control and status ---

void Uart::report_modem_outputs(Picos now) {
    bool dtr = !loopback() && (mcr_ & kMcrDtr);
    bool rts = !loopback() && (mcr_ & kMcrRts);
    if (dtr != dtr_out_) {
        dtr_out_ = dtr;
        if (device_)
            device_->dtr(dtr, now);
    }
    if (rts != rts_out_) {
        rts_out_ = rts;
        if (device_)
            device_->rts(rts, now);
    }
    report_txd(now);
}

void Uart::sample_modem_status(Picos now) {
    bool cts, dsr, ri, dcd;
    if (loopback()) {
        // The outputs are wired back inside the chip.
        cts = mcr_ & kMcrRts;
        dsr = mcr_ & kMcrDtr;
        ri = mcr_ & kMcrOut1;
        dcd = mcr_ & kMcrOut2;
    } else {
        cts = device_ && device_->cts(now);
        dsr = in_dsr_;
        ri = in_ri_;
        dcd = in_dcd_;
    }
    uint8_t lines = (cts ? kMsrCts : 0) | (dsr ? kMsrDsr : 0) | (ri ? kMsrRi : 0) | (dcd ? kMsrDcd : 0);
    uint8_t changed = lines ^ msr_lines_;
    if (changed & kMsrCts)
        msr_deltas_ |= kMsrDcts;
    if (changed & kMsrDsr)
        msr_deltas_ |= kMsrDdsr;
    if (changed & kMsrDcd)
        msr_deltas_ |= kMsrDdcd;
    if ((changed & kMsrRi) && !ri)
        msr_deltas_ |= kMsrTeri;  // trailing edge only
    msr_lines_ = lines;
}

// --- Registers ---

uint8_t Uart::read_lsr() {
    uint8_t value =
        lsr_errors_ | (data_ready_ ? kLsrDr : 0) | (thre() ? kLsrThre : 0) | (thre() && !shifting_ ? kLsrTemt : 0);
    lsr_errors_ = 0;
    return value;
}

uint8_t Uart::read_iir(Picos now) {
    uint8_t fifo_bits = fifo_on_ ? 0xC0 : 0x00;
    if ((ier_ & 0x04) && lsr_errors_)
        return fifo_bits | 0x06;
    if ((ier_ & 0x01) && data_ready_)
        return fifo_bits | 0x04;
    if ((ier_ & 0x02) && thre_pending_ && thre()) {
        thre_pending_ = false;  // reading IIR acknowledges THRE
        return fifo_bits | 0x02;
    }
    if (ier_ & 0x08) {
        sample_modem_status(now);
        if (msr_deltas_)
            return fifo_bits | 0x00;
    }
    return fifo_bits | 0x01;
}

void Uart::write_thr(uint8_t value, Picos now) {
    thre_pending_ = false;
    if (tx_fifo_.size() < tx_capacity())
        tx_fifo_.push_back(value);
    else if (!fifo_on_)
        tx_fifo_.back() = value;  // a full holding register is overwritten
    // The shifter is idle: the character moves on at once, and THR is
    // empty again.
    if (!shifting_)
        shift_next(now);
}

void Uart::write_ier(uint8_t value) {
    // Enabling the THRE interrupt while THR is empty raises it at once.
    if ((value & 0x02) && !(ier_ & 0x02) && thre())
        thre_pending_ = true;
    ier_ = value & 0x0F;
}

void Uart::write_fcr(uint8_t value) {
    if (kind_ != k16550)
        return;
    bool on = value & 0x01;
    if (on != fifo_on_) {
        // Switching FIFO mode empties both FIFOs.
        fifo_on_ = on;
        tx_fifo_.clear();
        data_ready_ = false;
        return;
    }
    if (!on)
        return;  // the clear bits need the enable bit with them
    if (value & 0x02)
        data_ready_ = false;
    if (value & 0x04)
        tx_fifo_.clear();
}

uint8_t Uart::in(uint16_t port, Picos now) {
    now = clamp(now);
    advance(now);
    bool dlab = lcr_ & kLcrDlab;
    switch ((port - base_) & 7) {
    case kRbrThr:
        if (dlab)
            return static_cast<uint8_t>(divisor_);
        data_ready_ = false;
        return rbr_;
    case kIer:
        if (dlab)
            return static_cast<uint8_t>(divisor_ >> 8);
        return ier_;
    case kIirFcr:
        return read_iir(now);
    case kLcr:
        return lcr_;
    case kMcr:
        return mcr_;
    case kLsr:
        return read_lsr();
    case kMsr: {
        sample_modem_status(now);
        uint8_t value = msr_lines_ | msr_deltas_;
        msr_deltas_ = 0;
        return value;
    }
    default:  // scratch; the plain 8250 has none
        return kind_ == k8250 ? 0xFF : scr_;
    }
}

void Uart::out(uint16_t port, uint8_t value, Picos now) {
    now = clamp(now);
    advance(now);
    uint8_t offset = (port - base_) & 7;
    bool dlab = lcr_ & kLcrDlab;
    if (log_writes_)
        writes_.push_back({now, offset, value, dlab});
    switch (offset) {
    case kRbrThr:
        if (dlab)
            divisor_ = (divisor_ & 0xFF00) | value;
        else
            write_thr(value, now);
        break;
    case kIer:
        if (dlab)
            divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
        else
            write_ier(value);
        break;
    case kIirFcr:
        write_fcr(value);
        break;
    case kLcr:
        lcr_ = value;
        report_txd(now);
        break;
    case kMcr:
        mcr_ = value & 0x1F;
        report_modem_outputs(now);
        sample_modem_status(now);
        break;
    case kScr:
        scr_ = value;
        break;
    default:
        break;  // LSR and MSR are read-only
    }
}

}  // namespace emu
