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

}  // namespace

void Rom::install(Memory& mem) {
    static Emitter e(kTrapFirst);
    e.org(kTrapFirst);
    auto trap = [&](Trap t, uint8_t insn) {
        uint16_t at = e.here();
        traps_[at - kTrapFirst] = t;
        e.b(insn);
        return at;
    };
    // Services that finish by returning through the caller's frame.
    auto service = [&](Trap t) { return trap(t, kIret); };

    layout_.plain_iret = e.here();
    e.b(kIret);
    for (auto& v : layout_.vector_target)
        v = layout_.plain_iret;

    layout_.vector_target[0x00] = service(Trap::DivideError);
    layout_.vector_target[0x10] = service(Trap::Video);
    layout_.vector_target[0x11] = service(Trap::Equipment);
    layout_.vector_target[0x12] = service(Trap::MemorySize);
    layout_.vector_target[0x15] = service(Trap::System);
    // The BIOS waits for a key with interrupts enabled, so a Ctrl-Break
    // arriving during the wait is taken inside the call.
    layout_.vector_target[0x16] = e.here();
    e.b(kSti);
    service(Trap::Keyboard);
    layout_.vector_target[0x1A] = service(Trap::Clock);
    layout_.vector_target[0x1B] = service(Trap::BreakDefault);
    layout_.vector_target[0x20] = service(Trap::Terminate20);
    // DOS runs its calls with interrupts enabled.
    layout_.vector_target[0x21] = e.here();
    e.b(kSti);
    service(Trap::Dos);
    layout_.vector_target[0x23] = service(Trap::CtrlCDefault);
    layout_.vector_target[0x24] = service(Trap::CritDefault);
    layout_.vector_target[0x29] = service(Trap::FastConsole);

    // int 08h: count the tick, chain to the user timer hook int 1Ch.
    layout_.vector_target[0x08] = e.here();
    trap(Trap::TimerTick, kNop);
    e.bytes({0xCD, 0x1C, kIret});

    // int 09h: take the key; on Ctrl-Break call int 1Bh, then queue 0000h;
    // on PrtSc call int 05h.
    layout_.vector_target[0x09] = e.here();
    e.b(0x50);                          // push ax
    trap(Trap::KeyboardIrq, kNop);      // AL := 1 Ctrl-Break, 2 PrtSc, 0 other
    e.bytes({0x3C, 0x01, 0x75, 0x05});  // cmp al,1 ; jne not_break
    e.bytes({0xCD, 0x1B});              // int 1Bh
    trap(Trap::KeyboardBreakDone, kNop);
    e.bytes({0xEB, 0x06});              // jmp done
    e.bytes({0x3C, 0x02, 0x75, 0x02});  // not_break: cmp al,2 ; jne done
    e.bytes({0xCD, 0x05});              // int 05h
    e.bytes({0x58, kIret});             // done: pop ax ; iret

    // int 05h: print screen. The status byte 0050:0000 is 1 while the
    // BIOS prints and 0 when it is done; a press while it prints is
    // ignored. No printer is attached, so nothing is printed.
    layout_.vector_target[0x05] = e.here();
    e.bytes({0x50, 0x1E});                    // push ax ; push ds
    e.bytes({0x31, 0xC0, 0x8E, 0xD8});        // xor ax,ax ; mov ds,ax
    e.bytes({0x80, 0x3E, 0x00, 0x05, 0x01});  // cmp byte [0500h],1
    e.bytes({0x74, 0x0B});                    // je done
    e.bytes({0xC6, 0x06, 0x00, 0x05, 0x01});  // mov byte [0500h],1
    e.b(kSti);
    e.bytes({0xC6, 0x06, 0x00, 0x05, 0x00});  // mov byte [0500h],0
    e.bytes({0x1F, 0x58, kIret});             // done: pop ds ; pop ax ; iret

    // DOS's console wait: the idle interrupt, then look for the key again.
    layout_.dos_idle = e.here();
    e.bytes({0xCD, 0x28});
    service(Trap::DosWait);

    layout_.crit_call = e.here();
    e.bytes({0xCD, 0x24});
    service(Trap::CritDone);

    layout_.ctrlc_call = e.here();
    e.bytes({0xCD, 0x23});
    service(Trap::CtrlCDone);

    layout_.exit_to_host = trap(Trap::ExitToHost, kHlt);
    layout_.client_done = trap(Trap::ClientDone, kHlt);
    layout_.client_int = e.here();
    e.bytes({0xCD, 0x00});  // int nn
    e.b(0xEB);              // jmp short client_done
    e.b(uint8_t(layout_.client_done - (e.here() + 1)));

    // Character device headers: next pointer, attribute, strategy,
    // interrupt, name.
    e.org(0x0800);
    auto device = [&](const char* name, uint16_t attr) {
        uint16_t at = e.here();
        e.w(0xFFFF);
        e.w(0xFFFF);
        e.w(attr);
        e.w(layout_.plain_iret);
        e.w(layout_.plain_iret);
        for (int i = 0; i < 8; i++)
            e.b(uint8_t(name[i] ? name[i] : ' '));
        return at;
    };
    layout_.con_device = device("CON     ", 0x8013);
    layout_.prn_device = device("PRN     ", 0xA0C0);

    mem.write(kRomBase, e.image(), 0x1000);
    // Reset vector and BIOS date, for programs that look.
    const char date[] = "12/13/26";
    mem.write(kRomBase + 0xFFF5, date, 8);
    mem.wb(kRomBase + 0xFFFE, 0xFC);  // model byte: AT

    for (int n = 0; n < 256; n++) {
        mem.ww(n * 4u, layout_.vector_target[n]);
        mem.ww(n * 4u + 2, kRomSeg);
    }
    // int 22h: where a program started by the host returns.
    mem.ww(0x22 * 4u, layout_.exit_to_host);
}

}  // namespace emu
