#include "emu/bios/rom.h"

#include <cstring>

#include "emu/machine/memory.h"

namespace emu {

namespace {

class Emitter {
public:
    explicit Emitter(uint16_t at) : pc_(at) {}
    uint16_t here() const { return pc_; }
    void b(uint8_t v) { code_[pc_++] = v; }
    void w(uint16_t v) {
        b(uint8_t(v));
        b(uint8_t(v >> 8));
    }
    void bytes(std::initializer_list<uint8_t> l) {
        for (uint8_t v : l)
            b(v);
    }
    void org(uint16_t at) { pc_ = at; }
    uint8_t* image() { return code_; }

private:
    uint8_t code_[0x10000] = {};
    uint16_t pc_;
};

constexpr uint8_t kIret = 0xCF, kNop = 0x90, kHlt = 0xF4, kSti = 0xFB;

// Writes the stubs one after the other, noting their traps and addresses.
class StubWriter {
public:
    StubWriter(Emitter& e, Trap* traps, RomLayout& layout) : e_(e), traps_(traps), layout_(layout) {}

    // Every vector starts at the plain IRET; the BIOS and DOS services
    // replace theirs.
    void service_stubs() {
        layout_.plain_iret = e_.here();
        e_.b(kIret);
        for (auto& v : layout_.vector_target)
            v = layout_.plain_iret;
        vector(0x00, Trap::DivideError);
        vector(0x10, Trap::Video);
        vector(0x11, Trap::Equipment);
        vector(0x12, Trap::MemorySize);
        vector(0x15, Trap::System);
        // The BIOS waits for a key with interrupts enabled, so a Ctrl-Break
        // arriving during the wait is taken inside the call.
        vector_with_interrupts(0x16, Trap::Keyboard);
        vector(0x1A, Trap::Clock);
        vector(0x1B, Trap::BreakDefault);
        vector(0x20, Trap::Terminate20);
        // DOS runs its calls with interrupts enabled.
        vector_with_interrupts(0x21, Trap::Dos);
        vector(0x23, Trap::CtrlCDefault);
        vector(0x24, Trap::CritDefault);
        vector(0x29, Trap::FastConsole);
    }

    // int 08h: count the tick, chain to the user timer hook int 1Ch.
    void timer_handler() {
        layout_.vector_target[0x08] = e_.here();
        trap(Trap::TimerTick, kNop);
        e_.bytes({0xCD, 0x1C, kIret});
    }

    // int 09h: take the key; on Ctrl-Break call int 1Bh, then queue 0000h;
    // on PrtSc call int 05h.
    void keyboard_handler() {
        layout_.vector_target[0x09] = e_.here();
        e_.b(0x50);                          // push ax
        trap(Trap::KeyboardIrq, kNop);       // AL := 1 Ctrl-Break, 2 PrtSc, 0 other
        e_.bytes({0x3C, 0x01, 0x75, 0x05});  // cmp al,1 ; jne not_break
        e_.bytes({0xCD, 0x1B});              // int 1Bh
        trap(Trap::KeyboardBreakDone, kNop);
        e_.bytes({0xEB, 0x06});              // jmp done
        e_.bytes({0x3C, 0x02, 0x75, 0x02});  // not_break: cmp al,2 ; jne done
        e_.bytes({0xCD, 0x05});              // int 05h
        e_.bytes({0x58, kIret});             // done: pop ax ; iret
    }

    // int 05h: print screen. The status byte 0050:0000 is 1 while the
    // BIOS prints and 0 when it is done; a press while it prints is
    // ignored. No printer is attached, so nothing is printed.
    void print_screen_handler() {
        layout_.vector_target[0x05] = e_.here();
        e_.bytes({0x50, 0x1E});                    // push ax ; push ds
        e_.bytes({0x31, 0xC0, 0x8E, 0xD8});        // xor ax,ax ; mov ds,ax
        e_.bytes({0x80, 0x3E, 0x00, 0x05, 0x01});  // cmp byte [0500h],1
        e_.bytes({0x74, 0x0B});                    // je done
        e_.bytes({0xC6, 0x06, 0x00, 0x05, 0x01});  // mov byte [0500h],1
        e_.b(kSti);
        e_.bytes({0xC6, 0x06, 0x00, 0x05, 0x00});  // mov byte [0500h],0
        e_.bytes({0x1F, 0x58, kIret});             // done: pop ds ; pop ax ; iret
    }

    // The interrupts DOS itself issues, each followed by the trap where DOS
    // takes over again.
    void dos_calls() {
        // DOS's console wait: the idle interrupt, then look for the key again.
        layout_.dos_idle = int_then_service(0x28, Trap::DosWait);
        layout_.crit_call = int_then_service(0x24, Trap::CritDone);
        layout_.ctrlc_call = int_then_service(0x23, Trap::CtrlCDone);
    }

    // Where control comes back to the host: a program's end, and the end
    // of an interrupt call the host makes (its number patched per call).
    void host_returns() {
        layout_.exit_to_host = trap(Trap::ExitToHost, kHlt);
        layout_.client_done = trap(Trap::ClientDone, kHlt);
        layout_.client_int = e_.here();
        e_.bytes({0xCD, 0x00});  // int nn
        e_.b(0xEB);              // jmp short client_done
        e_.b(uint8_t(layout_.client_done - (e_.here() + 1)));
    }

    // Character device headers: next pointer, attribute, strategy,
    // interrupt, name.
    void device_headers() {
        e_.org(0x0800);
        layout_.con_device = device("CON     ", 0x8013);
        layout_.prn_device = device("PRN     ", 0xA0C0);
    }

private:
    uint16_t trap(Trap t, uint8_t insn) {
        uint16_t at = e_.here();
        traps_[at - kTrapFirst] = t;
        e_.b(insn);
        return at;
    }
    // Services that finish by returning through the caller's frame.
    uint16_t service(Trap t) { return trap(t, kIret); }
    void vector(uint8_t n, Trap t) { layout_.vector_target[n] = service(t); }
    void vector_with_interrupts(uint8_t n, Trap t) {
        layout_.vector_target[n] = e_.here();
        e_.b(kSti);
        service(t);
    }
    uint16_t int_then_service(uint8_t n, Trap t) {
        uint16_t at = e_.here();
        e_.bytes({0xCD, n});
        service(t);
        return at;
    }
    uint16_t device(const char* name, uint16_t attr) {
        uint16_t at = e_.here();
        e_.w(0xFFFF);
        e_.w(0xFFFF);
        e_.w(attr);
        e_.w(layout_.plain_iret);
        e_.w(layout_.plain_iret);
        for (int i = 0; i < 8; i++)
            e_.b(uint8_t(name[i] ? name[i] : ' '));
        return at;
    }

    Emitter& e_;
    Trap* traps_;
    RomLayout& layout_;
};

// The BIOS date and the model byte, for programs that look.
void write_identification(Memory& mem) {
    const char date[] = "12/13/26";
    mem.write(kRomBase + 0xFFF5, date, 8);
    mem.wb(kRomBase + 0xFFFE, 0xFC);  // model byte: AT
}

}  // namespace

void Rom::install(Memory& mem) {
    static Emitter e(kTrapFirst);  // 64 KiB: not on the stack
    e.org(kTrapFirst);
    StubWriter w(e, traps_, layout_);
    w.service_stubs();
    w.timer_handler();
    w.keyboard_handler();
    w.print_screen_handler();
    w.dos_calls();
    w.host_returns();
    w.device_headers();
    mem.write(kRomBase, e.image(), 0x1000);
    write_identification(mem);
    set_vectors(mem);
}

void Rom::set_vectors(Memory& mem) const {
    for (int n = 0; n < 256; n++) {
        mem.ww(n * 4u, layout_.vector_target[n]);
        mem.ww(n * 4u + 2, kRomSeg);
    }
    // int 22h: where a program started by the host returns.
    mem.ww(0x22 * 4u, layout_.exit_to_host);
}

}  // namespace emu
