// The emulated PC: a real-mode 386 on Unicorn with 1 MiB of memory, virtual
// time, a port bus, a small BIOS and a DOS 5 subset, and the host as the
// command interpreter that starts programs one after another.
//
//   emu::Machine m(emu::Profile::at8());        // drive C: is a fresh temp dir
//   m.drives().write_file("KEP.SCN", bytes);
//   m.map_drive('D', "/tmp/shots");              // further drives, if wanted
//   m.on_key_wait([](emu::Machine& mm) {         // scripted keyboard
//       mm.keyboard().push_extended(0x51);       // PgDn
//       return true;                             // false: stop with KeyWait
//   });
//   emu::RunResult r = m.run("/path/KEPVIEW.EXE", "KEP.SCN");
//   // r.reason, r.exit_code, r.exit_type, r.out; m.video().screen_lines(), m.now()
//
// Virtual time: every executed instruction costs Profile::instr_ps (each
// element of a REP string instruction counts as one, plus one for the REP
// itself); every byte-wide port access costs Profile::io_ps. Time stands
// still while the machine is stopped, also while it waits for a key unless
// the key-wait hook lets it run to the next timer tick (key_wait_tick()).
//
// Services are C++: the interrupt vectors point at ROM stubs in segment
// F000h whose trap bytes call into the BIOS and DOS code here, so programs
// can hook any vector and chain to the previous handler.
//
// Where things live:
//   machine.h      Machine: Unicorn set-up, device wiring, run/resume, calls
//                  from a client context, the trap dispatch; host calls for
//                  drives, memory and the screen
//   clock.h        Clock: instruction count, virtual time, a run's budget
//   interrupts.h   Interrupts: IRQ 0 (timer) and IRQ 1 (keyboard) requests
//   cpu.h          Regs, Cpu: registers and real-mode interrupt entry
//   memory.h       Memory: the first megabyte
//   rom.h          Rom: the F000h stubs, their traps and addresses
//   bios.h         the BIOS data area; Video (int 10h), Keyboard (int 16h,
//                  int 09h's work, the host's key presses), TimeOfDay
//                  (int 1Ah, the tick), SystemBios (int 11h, 12h, 15h)
//   dos.h          Dos: the kernel (int 20h, 21h, 29h), its PSP map;
//                  dos_int21.cpp holds the one int 21h function table
//   dos_errors.h   DOS error codes; dos_memory.h the arena of memory blocks
//   hostdrive.h    drives as host directories; loader.h MZ and .COM images
//   port_bus.h     the I/O ports; devices/ the timer, UARTs, line models
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/bios/bios.h"
#include "emu/machine/clock.h"
#include "emu/machine/cpu.h"
#include "emu/devices/pit.h"
#include "emu/devices/speaker.h"
#include "emu/devices/uart.h"
#include "emu/dos/dos.h"
#include "emu/machine/interrupts.h"
#include "emu/machine/io_device.h"
#include "emu/machine/memory.h"
#include "emu/machine/port_bus.h"
#include "emu/machine/profile.h"
#include "emu/bios/rom.h"

struct uc_struct;

namespace emu {

enum class StopReason {
    Exited,      // the program returned to the host (exit code valid)
    KeyWait,     // the program waits for a key and none is queued
    Budget,      // the instruction or virtual-time budget ran out: a hang
    Halted,      // HLT with nothing to wake the processor
    ClientDone,  // a host-made interrupt call or far call returned
    Error,       // the processor faulted, or the program did something unsupported
};
const char* to_string(StopReason r);

struct RunResult {
    StopReason reason = StopReason::Error;
    int exit_code = -1;  // AL of the ending call
    int exit_type = -1;  // 0 normal, 1 Ctrl-C, 2 critical-error abort, 3 stay resident
    std::string out;     // bytes written to the console device during the run
    std::string error;   // for StopReason::Error
    bool exited() const { return reason == StopReason::Exited; }
};

// Result of a host-made interrupt call or far call.
struct CallResult {
    StopReason reason = StopReason::Error;
    Regs regs;                // registers after the return
    uint16_t sp_before = 0;   // SP at the INT / before the arguments were pushed
    uint16_t stack_used = 0;  // deepest stack use below sp_before, in bytes
    bool ok() const { return reason == StopReason::ClientDone; }
};

class Machine {
public:
    explicit Machine(const Profile& profile = Profile::at8(), const std::string& drive_c = "");
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Profile& profile() const { return profile_; }

    // --- Drives ---------------------------------------------------------------
    // C: is the directory given to the constructor; further drives (D:, ...)
    // are host directories mapped here, each with its own current directory.
    // The host's files on them: drives().write_file(), read_file(),
    // file_exists(), host_path().
    const std::string& drive_dir() const { return drives_.drive(Drives::kBootDrive)->root(); }
    std::string drive_dir(char letter) const;  // "" for a drive that is not there
    void map_drive(char letter, const std::string& host_dir);
    Drives& drives() { return drives_; }
    const Drives& drives() const { return drives_; }

    // --- Programs -----------------------------------------------------------
    // Starts a program (a DOS path on C:, or a host path containing '/',
    // loaded from the host and named C:\BASENAME) as a child of the host's
    // root process and runs it until it ends, waits for a key, or exceeds
    // the limits.
    RunResult run(const std::string& program, const std::string& args = "", Limits limits = {});
    // Continues a run that stopped (KeyWait, Budget).
    RunResult resume(Limits limits = {});
    bool running() const { return run_active_; }

    // Called when a program waits for a key and the queue is empty. It may
    // push keys (keyboard()), look at the screen, and returns false to stop
    // the run with StopReason::KeyWait. It must not start another run.
    void on_key_wait(std::function<bool(Machine&)> cb);
    // For a key-wait hook that lets the timer run on while the program
    // waits (as a PC does): the virtual time until the next tick, or
    // Clock::kNever when none can come during this wait (the timer
    // interrupt is off, or interrupts are disabled at the wait).
    Picos key_wait_tick_in() const;
    // Advances virtual time to that tick; the hook then returns true, the
    // tick is taken (int 08h, int 1Ch) and the waiting service runs again,
    // asking the hook anew. False, with time unchanged, when no tick can
    // come or it lies beyond the run's time budget.
    bool key_wait_tick();

    // --- Keyboard and screen --------------------------------------------------
    // Keys: keyboard().push_key(ascii, scan), push_extended(scan), type(text),
    // press_ctrl_c(), press_ctrl_break(), keys_pending().
    Keyboard& keyboard() { return keyboard_; }
    // The screen: video().screen_lines(), screen_raw(), cursor_row(), ...
    Video& video() { return video_; }
    const Video& video() const { return video_; }

    // --- Memory and DOS state -------------------------------------------------
    Memory& mem() { return *mem_; }
    const Memory& mem() const { return *mem_; }
    uint8_t rb(uint16_t seg, uint16_t off) const { return mem_->rb(linear(seg, off)); }
    uint16_t rw(uint16_t seg, uint16_t off) const { return mem_->rw(linear(seg, off)); }
    void wb(uint16_t seg, uint16_t off, uint8_t v) { mem_->wb(linear(seg, off), v); }
    void ww(uint16_t seg, uint16_t off, uint16_t v) { mem_->ww(linear(seg, off), v); }
    std::vector<uint8_t> read(uint16_t seg, uint16_t off, size_t n) const;
    void write(uint16_t seg, uint16_t off, const std::vector<uint8_t>& bytes);
    uint32_t vector(uint8_t n) const { return mem_->rd(n * 4u); }  // segment:offset
    void set_vector(uint8_t n, uint16_t seg, uint16_t off);
    // DOS's state: dos().current_psp(), mcb_chain(), faults(), ...
    Dos& dos() { return *dos_; }
    const Dos& dos() const { return *dos_; }
    // COMn base address in the BIOS data area (n = 1..4).
    void set_com_base(int n, uint16_t base) { mem_->ww(bda::kComBase + uint32_t(n - 1) * 2, base); }

    // --- Calls from a client context -----------------------------------------
    // The client runs in a memory block of its own (its SS is that block), with
    // all 32-bit registers from `in` except CS:IP; SS:SP is the client stack
    // unless in.ss is nonzero. The upper half of in.esp is kept.
    CallResult call_interrupt(uint8_t n, const Regs& in, Limits limits = {});
    // Far call with 16-bit words pushed in the order given (first pushed first).
    CallResult far_call(uint16_t seg, uint16_t off, const std::vector<uint16_t>& args, const Regs& in,
                        Limits limits = {});
    uint16_t client_seg();  // the client block (allocated on first use)
    static constexpr uint16_t kClientStackTop = 0x0FFE;

    // --- Time, ports, interrupts ---------------------------------------------
    Picos now() const { return clock_.now(); }
    uint64_t instructions() const { return clock_.instructions(); }
    // Devices go on the bus with ports().attach(); port 61h, the port log.
    PortBus& ports() { return ports_; }
    const PortBus& ports() const { return ports_; }

    // The interval timer at 40h-43h and the serial ports COM1 (3F8h) and
    // COM2 (2F8h), nothing attached to their connectors at power-on.
    Pit& pit() { return pit_; }
    // The speaker on port 61h and timer channel 2 (the BIOS's BEL too).
    Speaker& speaker() { return speaker_; }
    Uart& com(int n) { return n == 1 ? com1_ : com2_; }

    // IRQ 0 whenever channel 0's output rises (every 65,536 input clocks,
    // 54.925 ms, as the BIOS programs it): interrupts().enable_timer(), off
    // by default.
    Interrupts& interrupts() { return irq_; }
    const Interrupts& interrupts() const { return irq_; }
    // The BIOS tick: time_of_day().set_handler_cost(), what the int 08h
    // handler's own work costs per tick.
    TimeOfDay& time_of_day() { return time_of_day_; }

    // Direct register access between runs (for special tests).
    Cpu& cpu() { return *cpu_; }
    const RomLayout& rom() const { return rom_.layout(); }

private:
    friend struct Hooks;
    void on_code(uint64_t addr);
    void on_event();
    void on_trap(Trap t);
    void on_interrupt(uint32_t n);
    void schedule_events() { clock_.schedule(irq_.next_event()); }
    StopReason execute(Limits limits);
    RunResult finish_run(StopReason why);
    CallResult client_call(const Regs& in, uint16_t cs, uint16_t ip, const std::vector<uint16_t>& args, Limits limits);
    void stop(StopReason why);
    void fail(const std::string& why);
    bool deliver_pending();
    void write_back(const Regs& r);

    static uc_struct* open_engine();
    Profile profile_;
    uc_struct* uc_;
    uint8_t* host_mem_;
    std::unique_ptr<Memory> mem_;
    std::unique_ptr<Cpu> cpu_;
    Clock clock_;
    Rom rom_;
    PortBus ports_;
    Pit pit_;
    Speaker speaker_{ports_.system_control(), pit_};
    Uart com1_{0x3F8};
    Uart com2_{0x2F8};
    Interrupts irq_;
    Video video_;
    Keyboard keyboard_;
    TimeOfDay time_of_day_;
    SystemBios system_;
    Drives drives_;
    std::unique_ptr<Dos> dos_;
    bool own_dir_ = false;

    uint64_t pc_ = 0;  // linear address of the instruction about to run
    StopReason stop_reason_ = StopReason::Error;
    bool stopping_ = false;
    bool event_stop_ = false;  // stopped to take a hardware interrupt
    std::string error_;
    bool run_active_ = false;
    uint16_t client_seg_ = 0;
};

}  // namespace emu
