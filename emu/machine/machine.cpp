#include "emu/machine/machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "emu/machine/decode.h"
#include "emu/machine/engine_guard.h"

namespace emu {

const char* to_string(StopReason r) {
    switch (r) {
    case StopReason::Exited:
        return "exited";
    case StopReason::KeyWait:
        return "waiting for key";
    case StopReason::Budget:
        return "budget exhausted (hang?)";
    case StopReason::Halted:
        return "halted";
    case StopReason::ClientDone:
        return "client call returned";
    case StopReason::Error:
        return "error";
    }
    return "?";
}

// Unicorn callbacks: thin trampolines into the machine.
struct Hooks {
    static void code(uc_engine*, uint64_t addr, uint32_t, void* user) { static_cast<Machine*>(user)->on_code(addr); }
    static void intr(uc_engine*, uint32_t n, void* user) {
        HostCodeScope ours;
        static_cast<Machine*>(user)->on_interrupt(n);
    }
    static uint32_t in(uc_engine*, uint32_t port, int size, void* user) {
        HostCodeScope ours;
        Machine* m = static_cast<Machine*>(user);
        uint32_t v = 0;
        for (int i = 0; i < size; i++) {
            m->clock_.add(m->profile_.io_ps);
            v |= uint32_t(m->ports_.in(uint16_t(port + i), m->clock_.now())) << (8 * i);
        }
        return v;
    }
    static void out(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
        HostCodeScope ours;
        Machine* m = static_cast<Machine*>(user);
        for (int i = 0; i < size; i++) {
            m->clock_.add(m->profile_.io_ps);
            m->ports_.out(uint16_t(port + i), uint8_t(value >> (8 * i)), m->clock_.now());
        }
    }
};

uc_struct* Machine::open_engine() {
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
        std::fprintf(stderr, "emu: cannot open the Unicorn engine\n");
        std::abort();
    }
    return uc;
}

static uint8_t* alloc_memory() {
    void* p = std::aligned_alloc(4096, kMemorySize);
    std::memset(p, 0, kMemorySize);
    return static_cast<uint8_t*>(p);
}

Machine::Machine(const Profile& profile, const std::string& drive_c)
    : profile_(profile), uc_(open_engine()), host_mem_(alloc_memory()), mem_(new Memory(uc_, host_mem_)),
      cpu_(new Cpu(uc_, *mem_)), clock_(profile_.instr_ps), irq_(clock_, pit_), video_(*mem_), keyboard_(*mem_, irq_),
      time_of_day_(*mem_, clock_), system_(*mem_) {
    hook_engine();
    map_boot_drive(drive_c);
    attach_devices();
    rom_.install(*mem_);
    power_on_self_test();
    boot_dos();
}

// The memory, and the callbacks for every instruction, the INT
// instructions and port access.
void Machine::hook_engine() {
    uc_mem_map_ptr(uc_, 0, kMemorySize, UC_PROT_ALL, host_mem_);
    uc_hook h;
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::code), this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::intr), this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::in), this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::out), this, 1, 0, UC_X86_INS_OUT);
}

// C: on the directory given, or on a fresh one the machine removes again.
void Machine::map_boot_drive(const std::string& drive_c) {
    std::string dir = drive_c;
    if (dir.empty()) {
        char tmpl[] = "/tmp/emu-drive-c-XXXXXX";
        dir = mkdtemp(tmpl);
        own_dir_ = true;
    } else {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    drives_.map(Drives::kBootDrive, dir);
}

void Machine::attach_devices() {
    ports_.attach(Pit::kBasePort, Pit::kBasePort + 3, &pit_);
    ports_.attach(0x3F8, 0x3FF, &com1_);
    ports_.attach(0x2F8, 0x2FF, &com2_);
    ports_.attach(0x60, 0x60, &keyboard_);
    ports_.attach(0x61, 0x61, &speaker_);
    video_.on_bell([this] { speaker_.bell(clock_.now()); });
}

// The BIOS data area and the screen as the power-on self test leaves them.
void Machine::power_on_self_test() {
    mem_->ww(bda::kComBase + 0, 0x3F8);
    mem_->ww(bda::kComBase + 2, 0x2F8);
    mem_->ww(bda::kEquipment, 0x0421);  // floppy, 80x25 colour, two serial ports
    mem_->ww(bda::kMemoryKb, 640);
    mem_->ww(bda::kKbdHead, 0x1E);
    mem_->ww(bda::kKbdTail, 0x1E);
    video_.power_on();
}

// DOS in memory, and the processor at the host's exit address in the root
// process, where a program the host starts returns to.
void Machine::boot_dos() {
    dos_.reset(new Dos(*mem_, video_, keyboard_, drives_, clock_, rom_.layout()));
    dos_->boot();
    Regs r;
    r.cs = kRomSeg;
    r.eip = rom_.layout().exit_to_host;
    r.ss = dos_->root_psp();
    r.esp = 0x3F0;
    r.ds = r.es = dos_->root_psp();
    cpu_->set_regs(r);
}

Machine::~Machine() {
    dos_.reset();
    uc_close(uc_);
    std::free(host_mem_);
    if (own_dir_) {
        std::error_code ec;
        std::filesystem::remove_all(drive_dir(), ec);
    }
}

// ---------------------------------------------------------------------------
// The per-instruction path.

void Machine::on_code(uint64_t addr) {
    if (stopping_)
        return;
    pc_ = addr;
    if (clock_.step()) {
        on_event();
        if (stopping_)
            return;
    }
    // Counted, as the processor's attempt at an invalid opcode is.
    if (addr + 16 <= kMemorySize ? harms_at_run(host_mem_ + addr) : harms_at_end_of_memory(addr)) {
        stop_before_harm(addr);
        return;
    }
    if (addr - (kRomBase + kTrapFirst) < uint64_t(kTrapEnd - kTrapFirst)) {
        Trap t = rom_.trap_at(uint32_t(addr));
        if (t != Trap::None)
            on_trap(t);
    }
}

void Machine::stop(StopReason why) {
    stop_reason_ = why;
    stopping_ = true;
    uc_emu_stop(uc_);
}

// An event is due: the end of the budget, a timer tick, or a request
// waiting for the processor.
void Machine::on_event() {
    if (clock_.over_budget()) {
        clock_.unstep();
        stop(StopReason::Budget);
        return;
    }
    irq_.poll();
    if (irq_.pending() && (cpu_->eflags() & kFlagIF)) {
        // Stop before this instruction; execute() takes the interrupt.
        clock_.unstep();
        event_stop_ = true;
        stopping_ = true;
        uc_emu_stop(uc_);
        return;
    }
    schedule_events();
}

bool Machine::deliver_pending() {
    if (!(cpu_->eflags() & kFlagIF))
        return false;
    int vec = irq_.take();
    if (vec < 0)
        return false;
    cpu_->enter_interrupt(uint8_t(vec), cpu_->cs(), cpu_->ip());
    return true;
}

void Machine::on_interrupt(uint32_t n) {
    // Unicorn leaves IP after the INT instruction; vector through the table
    // in memory as the processor does.
    cpu_->enter_interrupt(uint8_t(n), cpu_->cs(), uint16_t(cpu_->r32(UC_X86_REG_EIP)));
}

void Machine::write_back(const Regs& r) {
    cpu_->w32(UC_X86_REG_EAX, r.eax);
    cpu_->w32(UC_X86_REG_EBX, r.ebx);
    cpu_->w32(UC_X86_REG_ECX, r.ecx);
    cpu_->w32(UC_X86_REG_EDX, r.edx);
    cpu_->w32(UC_X86_REG_ESI, r.esi);
    cpu_->w32(UC_X86_REG_EDI, r.edi);
    cpu_->w32(UC_X86_REG_EBP, r.ebp);
    cpu_->w16(UC_X86_REG_DS, r.ds);
    cpu_->w16(UC_X86_REG_ES, r.es);
    cpu_->w16(UC_X86_REG_SS, r.ss);
    cpu_->w32(UC_X86_REG_ESP, r.esp);
}

void Machine::fail(const std::string& why) {
    if (error_.empty())
        error_ = why;
    stop(StopReason::Error);
}

// A trap byte in the ROM: the BIOS or DOS service runs on the registers of
// the moment and hands them back, or asks to run again later (key wait).
void Machine::on_trap(Trap t) {
    if (t == Trap::None)
        return;
    if (t == Trap::ExitToHost || t == Trap::ClientDone) {
        clock_.unstep();
        stop(t == Trap::ExitToHost ? StopReason::Exited : StopReason::ClientDone);
        return;
    }
    HostCodeScope ours;
    Regs r = cpu_->regs();
    bool done = run_service(t, r);
    std::string failure = dos_->take_failure();
    if (!failure.empty())
        fail(failure);
    if (stopping_) {  // a service found something it cannot go on with
        clock_.unstep();
        return;
    }
    if (!done) {  // waits for a key: run the service again when resumed
        clock_.unstep();
        stop(StopReason::KeyWait);
        return;
    }
    write_back(r);
}

// One row per trap into the BIOS or DOS: the service it runs. False when the
// service waits for a key.
bool Machine::run_service(Trap t, Regs& r) {
    using Service = bool (*)(Machine&, Regs&);
    struct Row {
        Trap trap;
        Service run;
    };
    // clang-format off
    static const Row rows[] = {
        {Trap::Video,             [](Machine& m, Regs& r) { m.video_.int10(r); return true; }},
        {Trap::Equipment,         [](Machine& m, Regs& r) { m.system_.int11(r); return true; }},
        {Trap::MemorySize,        [](Machine& m, Regs& r) { m.system_.int12(r); return true; }},
        {Trap::System,            [](Machine& m, Regs& r) { m.system_.int15(r); return true; }},
        {Trap::Keyboard,          [](Machine& m, Regs& r) { return m.keyboard_.int16(r); }},
        {Trap::Clock,             [](Machine& m, Regs& r) { m.time_of_day_.int1a(r); return true; }},
        {Trap::TimerTick,         [](Machine& m, Regs& r) { m.time_of_day_.tick(); return true; }},
        {Trap::KeyboardIrq,       [](Machine& m, Regs& r) { m.keyboard_.irq(r); return true; }},
        {Trap::KeyboardBreakDone, [](Machine& m, Regs& r) { m.keyboard_.break_done(); return true; }},
        {Trap::BreakDefault,      [](Machine& m, Regs& r) { m.dos_->note_break(); return true; }},
        {Trap::Terminate20,       [](Machine& m, Regs& r) { return m.dos_->int20(r); }},
        {Trap::Dos,               [](Machine& m, Regs& r) { return m.dos_->int21(r); }},
        {Trap::CtrlCDefault,      [](Machine& m, Regs& r) { m.dos_->ctrl_c_default(r); return true; }},
        {Trap::CritDefault,       [](Machine& m, Regs& r) { m.dos_->crit_default(r); return true; }},
        {Trap::FastConsole,       [](Machine& m, Regs& r) { return m.dos_->fast_console(r); }},
        {Trap::DivideError,       [](Machine& m, Regs& r) { m.dos_->divide_error(r); return true; }},
        {Trap::CritDone,          [](Machine& m, Regs& r) { m.dos_->crit_done(r); return true; }},
        {Trap::CtrlCDone,         [](Machine& m, Regs& r) { return m.dos_->ctrl_c_done(r); }},
        {Trap::DosWait,           [](Machine& m, Regs& r) { return m.dos_->console_wait(r); }},
    };
    // clang-format on
    for (const Row& row : rows) {
        if (row.trap == t)
            return row.run(*this, r);
    }
    return true;
}

void Machine::on_key_wait(std::function<bool(Machine&)> cb) {
    if (cb)
        keyboard_.on_key_wait([this, cb] { return cb(*this); });
    else
        keyboard_.on_key_wait(nullptr);
}

// The services that wait for a key (int 16h, DOS's calls and its console
// wait) run with interrupts enabled, as a BIOS waits; a program that calls
// one with IF clear gets no tick.
Picos Machine::key_wait_tick_in() const {
    if (!irq_.timer_enabled() || !(cpu_->eflags() & kFlagIF))
        return Clock::kNever;
    Picos at = irq_.next_tick();
    return at > clock_.now() ? at - clock_.now() : 0;
}

bool Machine::key_wait_tick() {
    if (key_wait_tick_in() == Clock::kNever || !irq_.sleep_until_tick(clock_.deadline()))
        return false;
    clock_.event_now();  // a service that goes on without stopping sees it at the next instruction
    return true;
}

// ---------------------------------------------------------------------------
// Running.

StopReason Machine::execute(Limits limits) {
    clock_.start_budget(limits);
    error_.clear();
    for (;;) {
        if (!emulate())
            return StopReason::Error;
        StopReason why;
        if (!stopping_ && !wake_from_halt(&why))
            return why;
        if (!stopping_ || event_stop_) {  // a tick woke the processor, or a request stopped it
            deliver_pending();
            continue;
        }
        // A key wait that Ctrl-Break or PrtSc interrupted: take the
        // keyboard interrupt, then the service runs again.
        if (stop_reason_ == StopReason::KeyWait && keyboard_.interrupt_first() && deliver_pending())
            continue;
        return stop_reason_;
    }
}

// Runs the processor from CS:IP until a hook stops it or it halts (HLT).
// False, with the error kept, when Unicorn cannot go on.
bool Machine::emulate() {
    schedule_events();
    stopping_ = false;
    event_stop_ = false;
    // Unicorn takes the start as a linear address in 16-bit mode.
    uint64_t start = linear(cpu_->cs(), cpu_->ip());
    int err = UC_ERR_OK;
    if (!run_engine_guarded(uc_, start, &err)) {
        stop_untranslatable();
        return false;
    }
    uc_err e = uc_err(err);
    if (e != UC_ERR_OK) {
        char where[32];
        std::snprintf(where, sizeof where, " at %04X:%04X", cpu_->cs(), cpu_->ip());
        error_ = std::string(uc_strerror(e)) + where;
        return false;
    }
    if (stopping_) {
        // Stopped from a hook, Unicorn leaves the linear address in EIP.
        cpu_->w32(UC_X86_REG_EIP, uint32_t(pc_ - (uint64_t(cpu_->cs()) << 4)));
    }
    return true;
}

// The instruction at CS:IP, as the processor's stop names it: "invalid
// instruction FF EB (JMP FAR with a register operand) at 0157:0100".
std::string Machine::invalid_instruction(uint16_t cs, uint16_t ip, const Insn& in) const {
    std::string bytes;
    for (size_t i = 0; i < in.length && i < 15; i++) {
        char b[4];
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", mem_->rb(linear(cs, uint16_t(ip + i))));
        bytes += b;
    }
    char where[16];
    std::snprintf(where, sizeof where, " at %04X:%04X", cs, ip);
    return "invalid instruction " + bytes + " (" + in.bad + ")" + where;
}

// Copies the instruction at linear address `at` out of memory and decodes it.
static Insn decode_at(const uint8_t* mem, uint64_t at) {
    uint8_t buf[15];
    for (size_t i = 0; i < sizeof buf; i++)
        buf[i] = mem[(at + i) % kMemorySize];
    return decode(buf, sizeof buf);
}

// Whether the instruction at the end of memory harms when it runs.
bool Machine::harms_at_end_of_memory(uint64_t addr) const {
    uint8_t buf[16];
    for (size_t i = 0; i < sizeof buf; i++)
        buf[i] = host_mem_[(addr + i) % kMemorySize];
    return harms_at_run(buf);
}

// An instruction that would harm the emulator when it runs stops the
// processor before it, as an invalid opcode would.
void Machine::stop_before_harm(uint64_t addr) {
    uint16_t cs = cpu_->cs();
    fail(invalid_instruction(cs, uint16_t(addr - (uint64_t(cs) << 4)), decode_at(host_mem_, addr)));
}

// Unicorn aborted while it translated the block at CS:IP: the processor
// stops at the first instruction there that it cannot take (at CS:IP
// when none is known), the block's translation dropped.
void Machine::stop_untranslatable() {
    uint16_t cs = cpu_->cs(), ip = cpu_->ip(), at = ip;
    Insn in;
    for (int i = 0; i < 512 && !in.bad; i++) {
        in = decode_at(host_mem_, linear(cs, at));
        if (!in.bad)
            at = uint16_t(at + in.length);
    }
    if (!in.bad) {
        at = ip;
        in = decode_at(host_mem_, linear(cs, at));
        in.bad = "which the emulator cannot translate";
    }
    error_ = invalid_instruction(cs, at, in);
    cpu_->set_cs_ip(cs, at);
    clock_.step();  // the attempt, as an invalid opcode's
    renew_engine();
}

// After an abort Unicorn keeps one of its 64 nesting levels taken, and
// fails once they are gone: a fresh engine over the same memory, with the
// registers and hooks, takes its place; the old one is closed.
void Machine::renew_engine() {
    Regs r = cpu_->regs();
    uc_struct* old = uc_;
    uc_ = open_engine();
    hook_engine();
    mem_->rebind(uc_);
    cpu_->rebind(uc_);
    cpu_->set_regs(r);
    uc_close(old);
}

// HLT: sleeps until the next timer tick if one can wake the processor; the
// tick is then pending. False, with `why` set, when the run ends here.
bool Machine::wake_from_halt(StopReason* why) {
    if (!irq_.timer_enabled() || !(cpu_->eflags() & kFlagIF)) {
        *why = StopReason::Halted;
        return false;
    }
    if (!irq_.sleep_until_tick(clock_.deadline())) {
        // No tick before the run's time is up: sleep to that moment, and
        // HLT again when the run goes on.
        clock_.advance_to(clock_.deadline());
        cpu_->w32(UC_X86_REG_EIP, uint32_t(cpu_->ip() - 1));
        *why = StopReason::Budget;
        return false;
    }
    return true;
}

RunResult Machine::finish_run(StopReason why) {
    RunResult res;
    res.reason = why;
    res.out = dos_->console_out();
    res.error = error_;
    if (why == StopReason::Exited) {
        res.exit_code = dos_->exit_word() & 0xFF;
        res.exit_type = dos_->exit_word() >> 8;
        run_active_ = false;
    } else if (why == StopReason::Error || why == StopReason::Halted) {
        // The program cannot go on: end it so the next run finds its memory.
        dos_->abort_to_root();
        run_active_ = false;
    }
    return res;
}

// A program's file on the host and the name DOS gives it: a host path runs
// straight from the host, named by its base name; a DOS path is found on its
// drive. False for a DOS path on no drive.
static bool locate_program(const Drives& drives, const std::string& program, std::string* host, std::string* dos_name) {
    if (program.find('/') != std::string::npos) {
        *dos_name = HostDrive::component(std::filesystem::path(program).filename().string());
        *host = program;
        return true;
    }
    *host = drives.host_path(program);
    size_t s = program.find_last_of("\\:");
    *dos_name = HostDrive::component(s == std::string::npos ? program : program.substr(s + 1));
    return !host->empty();
}

RunResult Machine::run(const std::string& program, const std::string& args, Limits limits) {
    RunResult res;
    if (run_active_) {
        res.error = "a program is still running";
        return res;
    }
    std::string dos_name, host;
    if (!locate_program(drives_, program, &host, &dos_name)) {
        res.error = "bad path " + program;
        return res;
    }
    Regs start;
    if (dos_->start_program(host, dos_name, args, &start, &res.error) != 0)
        return res;
    dos_->console_out().clear();
    cpu_->set_regs(start);
    run_active_ = true;
    return finish_run(execute(limits));
}

RunResult Machine::resume(Limits limits) {
    if (!run_active_) {
        RunResult res;
        res.error = "nothing to resume";
        return res;
    }
    return finish_run(execute(limits));
}

// ---------------------------------------------------------------------------
// Host-side conveniences.

std::vector<uint8_t> Machine::read(uint16_t seg, uint16_t off, size_t n) const {
    std::vector<uint8_t> v(n);
    mem_->read(linear(seg, off), v.data(), n);
    return v;
}

void Machine::write(uint16_t seg, uint16_t off, const std::vector<uint8_t>& bytes) {
    mem_->write(linear(seg, off), bytes.data(), bytes.size());
}

static int drive_number(char letter) { return (letter | 0x20) - 'a'; }

void Machine::map_drive(char letter, const std::string& host_dir) {
    std::error_code ec;
    std::filesystem::create_directories(host_dir, ec);
    drives_.map(drive_number(letter), host_dir);
}

}  // namespace emu
