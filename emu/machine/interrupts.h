// Hardware interrupt requests as the interrupt controller holds them: IRQ 0
// from the interval timer and IRQ 1 from the keyboard, one request each
// (a tick that comes while the last one is still pending is lost). The
// processor takes a request at the next instruction boundary with IF set,
// IRQ 0 first.
#pragma once
#include <cstdint>

#include "emu/machine/clock.h"
#include "emu/devices/pit.h"

namespace emu {

class Interrupts {
public:
    static constexpr uint8_t kTimerVector = 0x08;
    static constexpr uint8_t kKeyboardVector = 0x09;

    Interrupts(Clock& clock, const Pit& pit) : clock_(clock), pit_(pit) {}

    // IRQ 0 whenever channel 0's output rises. Off at power-on.
    void enable_timer(bool on) {
        timer_on_ = on;
        if (on)
            next_tick_ = pit_.next_output_rise(clock_.now());
        else
            timer_request_ = false;
    }
    bool timer_enabled() const { return timer_on_; }
    Picos next_tick() const { return timer_on_ ? next_tick_ : Clock::kNever; }
    uint64_t timer_delivered() const { return timer_delivered_; }

    // IRQ 1: the keyboard has something the BIOS must see at once.
    void raise_keyboard() {
        keyboard_request_ = true;
        clock_.event_now();
    }

    // At an event: a tick that is due becomes a request.
    void poll() {
        if (timer_on_ && clock_.now() >= next_tick_) {
            timer_request_ = true;
            next_tick_ = pit_.next_output_rise(clock_.now());
        }
    }
    bool pending() const { return timer_request_ || keyboard_request_; }
    bool timer_pending() const { return timer_request_; }
    // When the machine must look next: at once while a request waits.
    Picos next_event() const { return pending() ? 0 : next_tick(); }

    // The vector of the request the processor takes now, or -1.
    int take() {
        if (timer_request_) {
            timer_request_ = false;
            timer_delivered_++;
            return kTimerVector;
        }
        if (keyboard_request_) {
            keyboard_request_ = false;
            return kKeyboardVector;
        }
        return -1;
    }

    // HLT with interrupts enabled: time jumps to the next tick, which
    // becomes a request. False when no tick can come before `deadline`.
    bool sleep_until_tick(Picos deadline) {
        if (!timer_on_ || next_tick_ > deadline)
            return false;
        clock_.advance_to(next_tick_);
        next_tick_ = pit_.next_output_rise(clock_.now());
        timer_request_ = true;
        return true;
    }

private:
    Clock& clock_;
    const Pit& pit_;
    bool timer_on_ = false;
    Picos next_tick_ = Clock::kNever;
    bool timer_request_ = false;
    bool keyboard_request_ = false;
    uint64_t timer_delivered_ = 0;
};

}  // namespace emu
