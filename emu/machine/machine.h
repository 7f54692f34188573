// The emulated PC: a real-mode 386 on Unicorn with 1 MiB of memory, virtual
// time, a port bus, a small BIOS and a DOS 5 subset, and the host as the
// command interpreter that starts programs one after another. The Machine
// wires its parts together and runs programs; the parts are reached through
// it (emu/README.md says where each lives).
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
// A program's instruction that Unicorn 2.0.1 cannot take (decode.h: a far
// JMP or CALL to a register, LOCK CMPS, a MOV to a debug register) stops
// the processor as an invalid opcode does: the run ends with
// StopReason::Error, the error naming the instruction and its address, and
// the machine runs the next program as after any fault. Unicorn's own
// abort on such code is caught (engine_guard.h), the emulator never ends.
//
// Virtual time (clock.h) stands still while the machine is stopped, also
// while it waits for a key unless the key-wait hook lets it run to the next
// timer tick (key_wait_tick()).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/bios/bios.h"
#include "emu/bios/rom.h"
#include "emu/devices/pit.h"
#include "emu/devices/speaker.h"
#include "emu/devices/uart.h"
#include "emu/dos/dos.h"
#include "emu/machine/client.h"
#include "emu/machine/clock.h"
#include "emu/machine/cpu.h"
#include "emu/machine/interrupts.h"
#include "emu/machine/memory.h"
#include "emu/machine/port_bus.h"
#include "emu/machine/profile.h"
#include "emu/machine/run_result.h"

struct uc_struct;

namespace emu {

struct Insn;

class Machine {
public:
    explicit Machine(const Profile& profile = Profile::at8(), const std::string& drive_c = "");
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Profile& profile() const { return profile_; }

    // C: is the constructor's directory (a fresh one, removed with the
    // machine, when none is given); map_drive() adds further drives (the
    // directory created if missing). Files: drives().write_file(), read_file().
    const std::string& drive_dir() const { return drives_.drive(Drives::kBootDrive)->root(); }
    void map_drive(char letter, const std::string& host_dir);
    Drives& drives() { return drives_; }
    const Drives& drives() const { return drives_; }

    // Starts a program (a DOS path, on C: unless it names a drive, or a host
    // path with '/', named C:\BASENAME) as a child of the host's root
    // process and runs it until it ends, waits for a key, or exceeds limits.
    RunResult run(const std::string& program, const std::string& args = "", Limits limits = {});
    // Continues a run that stopped (KeyWait, Budget).
    RunResult resume(Limits limits = {});
    bool running() const { return run_active_; }

    // Called when a program waits for a key and the queue is empty. It may
    // push keys, look at the screen, and returns false to stop the run with
    // StopReason::KeyWait. It must not start another run.
    void on_key_wait(std::function<bool(Machine&)> cb);
    // For a hook that lets the timer run on meanwhile (as a PC does): the
    // time to the next tick, Clock::kNever when none can come in this wait
    // (timer interrupt off, or IF clear). key_wait_tick() moves time to it;
    // the hook then returns true, the tick is taken and the waiting service
    // asks the hook anew. False, time unchanged, when no tick can come or it
    // lies beyond the run's time budget.
    Picos key_wait_tick_in() const;
    bool key_wait_tick();

    // Memory by segment:offset; by linear address and the vector table: mem().
    uint8_t rb(uint16_t seg, uint16_t off) const { return mem_->rb(linear(seg, off)); }
    uint16_t rw(uint16_t seg, uint16_t off) const { return mem_->rw(linear(seg, off)); }
    void wb(uint16_t seg, uint16_t off, uint8_t v) { mem_->wb(linear(seg, off), v); }
    void ww(uint16_t seg, uint16_t off, uint16_t v) { mem_->ww(linear(seg, off), v); }
    std::vector<uint8_t> read(uint16_t seg, uint16_t off, size_t n) const;
    void write(uint16_t seg, uint16_t off, const std::vector<uint8_t>& bytes);

    // The parts: keyboard().type(), video().screen_lines(),
    // dos().current_psp(), client().call_interrupt() (calls into resident code).
    Keyboard& keyboard() { return keyboard_; }
    Video& video() { return video_; }
    const Video& video() const { return video_; }
    Memory& mem() { return *mem_; }
    const Memory& mem() const { return *mem_; }
    Dos& dos() { return *dos_; }
    const Dos& dos() const { return *dos_; }
    Client& client() { return client_; }

    Picos now() const { return clock_.now(); }
    uint64_t instructions() const { return clock_.instructions(); }
    // Devices go on the bus with ports().attach(); port 61h, the port log.
    PortBus& ports() { return ports_; }
    const PortBus& ports() const { return ports_; }
    // The timer at 40h-43h, the speaker (port 61h, timer channel 2, BEL),
    // COM1 (3F8h) and COM2 (2F8h), nothing on their connectors at power-on.
    Pit& pit() { return pit_; }
    Speaker& speaker() { return speaker_; }
    Uart& com(int n) { return n == 1 ? com1_ : com2_; }
    // IRQ 0 on each rise of channel 0 (54.925 ms): enable_timer(), off at first.
    Interrupts& interrupts() { return irq_; }
    const Interrupts& interrupts() const { return irq_; }
    // The BIOS tick: time_of_day().set_handler_cost().
    TimeOfDay& time_of_day() { return time_of_day_; }
    // Direct register access between runs (for special tests).
    Cpu& cpu() { return *cpu_; }
    const RomLayout& rom() const { return rom_.layout(); }

private:
    friend struct Hooks;
    friend class Client;
    static uc_struct* open_engine();
    void hook_engine();
    void map_boot_drive(const std::string& drive_c);
    void attach_devices();
    void power_on_self_test();
    void boot_dos();

    void on_code(uint64_t addr);
    void on_event();
    void on_trap(Trap t);
    bool run_service(Trap t, Regs& r);
    void on_interrupt(uint32_t n);
    void schedule_events() { clock_.schedule(irq_.next_event()); }
    StopReason execute(Limits limits);
    bool emulate();
    bool harms_at_end_of_memory(uint64_t addr) const;
    void stop_before_harm(uint64_t addr);
    void stop_untranslatable();
    void renew_engine();
    std::string invalid_instruction(uint16_t cs, uint16_t ip, const Insn& in) const;
    bool wake_from_halt(StopReason* why);
    RunResult finish_run(StopReason why);
    void stop(StopReason why);
    void fail(const std::string& why);
    bool deliver_pending();
    void write_back(const Regs& r);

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
    Client client_{*this};
    bool own_dir_ = false;

    uint64_t pc_ = 0;  // linear address of the instruction about to run
    StopReason stop_reason_ = StopReason::Error;
    bool stopping_ = false;
    bool event_stop_ = false;  // stopped to take a hardware interrupt
    std::string error_;
    bool run_active_ = false;
};

}  // namespace emu
