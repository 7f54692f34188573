// The BIOS/DOS ROM at segment F000h: tiny real-mode stubs that the interrupt
// vectors point at. A stub byte marked as a trap hands control to C++ just
// before the processor executes it (most traps sit on an IRET, so a service
// finishes by returning through the caller's interrupt frame).
#pragma once
#include <cstdint>
#include <vector>

namespace emu {

class Memory;

constexpr uint16_t kRomSeg = 0xF000;
constexpr uint32_t kRomBase = 0xF0000;
constexpr uint16_t kTrapFirst = 0x0100;  // offsets kTrapFirst..kTrapEnd-1 may trap
constexpr uint16_t kTrapEnd = 0x0400;

enum class Trap : uint8_t {
    None,
    Video,         // int 10h
    Equipment,     // int 11h
    MemorySize,    // int 12h
    System,        // int 15h
    Keyboard,      // int 16h
    Clock,         // int 1Ah
    BreakDefault,  // int 1Bh: DOS notes the Ctrl-Break
    Terminate20,   // int 20h
    Dos,           // int 21h
    CtrlCDefault,  // int 23h: end the program
    CritDefault,   // int 24h: fail the call
    FastConsole,   // int 29h
    DivideError,   // int 00h
    TimerTick,     // inside the int 08h handler
    KeyboardIrq,   // inside the int 09h handler
    KeyboardBreakDone,
    CritDone,    // after the int 24h call DOS makes
    CtrlCDone,   // after the int 23h call DOS makes
    DosWait,     // after the int 28h of DOS's console wait: look for the key again
    ExitToHost,  // terminate address of programs the host starts
    ClientDone,  // end of a host-made interrupt call or far call
};

// Stub addresses (offsets in segment F000h).
struct RomLayout {
    uint16_t vector_target[256];
    uint16_t plain_iret;
    uint16_t crit_call;   // int 24h ; CritDone
    uint16_t ctrlc_call;  // int 23h ; CtrlCDone
    uint16_t dos_idle;    // int 28h ; DosWait
    uint16_t exit_to_host;
    uint16_t client_int;  // int nn (nn patched per call) ; jmp ClientDone
    uint16_t client_done;
    uint16_t con_device;  // character device headers, for int 24h BP:SI
    uint16_t prn_device;
};

class Rom {
public:
    // Writes the stubs into memory and sets every interrupt vector.
    void install(Memory& mem);
    const RomLayout& layout() const { return layout_; }
    Trap trap_at(uint32_t lin) const {
        uint32_t off = lin - kRomBase;
        return off >= kTrapFirst && off < kTrapEnd ? traps_[off - kTrapFirst] : Trap::None;
    }

private:
    // The interrupt vector table: every vector at its stub.
    void set_vectors(Memory& mem) const;

    Trap traps_[kTrapEnd - kTrapFirst] = {};
    RomLayout layout_{};
};

}  // namespace emu
