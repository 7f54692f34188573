// The PIC16F84A in program/verify mode: 1K x 14-bit program flash, four ID
// words, the configuration word and 64 bytes of data EEPROM, worked through
// the serial programming interface.
//
// Wiring behind the programmer:
//
//   RB7 (DATA)  = DTR through the programmer's open drain; the chip drives
//                 it only while it sends the word of a read command
//   RB6 (CLOCK) = RTS
//   CTS         = the DATA line, that is DTR AND the chip's output
//   MCLR/VPP    = the programmer's VPP (held break on TxD, see
//                 programmer_model.h)
//
// Entering and leaving program mode through PGX21: the chip enters when VPP
// rises while CLOCK and DATA have been low for at least tset0. After a
// probe (installation, or SETPIN(VCC)) DTR and RTS are both low, and the
// first bit the client clocks with SETPIN(DATA)/SETPIN(CLOCK) or
// GETPIN(DATA) is preceded by the driver's start sequence, which turns VPP
// on (installed with HIGH, SETPIN(VCC) turns it on at once). The chip leaves
// program mode when VPP falls: SETPIN(VCC) probes again, the probe turns
// break off and VPP falls 100 us later. The probe's first clock pulses
// (DATA high) still reach the chip as command bits before VPP is gone, so a
// client calls SETPIN(VCC) only between frames and never during a
// programming cycle.
//
// Serial protocol (program/verify mode):
// - A command is 6 bits, least significant first; a bit is taken from DATA
//   at the falling edge of CLOCK.
// - Load commands are followed by a 16-clock data frame: a start bit, the 14
//   data bits least significant first, a stop bit, each taken at a falling
//   edge. Data-memory loads use the low 8 of the 14 bits.
// - Read commands are followed by a 16-clock frame in which the chip drives
//   DATA from the 2nd rising edge (bit 0) to the 15th (bit 13), each valid
//   tdly3 after the rising edge; it releases the line at the 16th.
// - Commands:
//     000000 Load Configuration (+data)  PC := 2000h, data into the latch
//     000010 Load Data for Program Memory (+data)
//     000011 Load Data for Data Memory (+data)
//     000100 Read Data from Program Memory (+read)
//     000101 Read Data from Data Memory (+read)
//     000110 Increment Address
//     001000 Begin Erase/Programming: erase the cell at PC, then write the
//            latch (self-timed: t_erase_program for program memory, IDs
//            and configuration, t_data_erase_program for data memory);
//            after a bulk erase command it runs that erase instead
//            (t_bulk_erase)
//     011000 Begin Programming Only: write the latch over the cell, which
//            can only clear bits (new = old AND latch; t_program). On
//            data memory the same, in t_data_erase_program: the maker's
//            F84A programming text lists 011000 without tying it to
//            program memory (pickle pic14.c quotes DS30262E page 4:
//            TPROG 8 ms), and pickle, usbpicprog and PonyProg 3 (its F84A
//            path, 7 ms) write data bytes so; the PICkit 2 uses 001000
//     001001 Bulk Erase Program Memory: all program words to 3FFFh at the
//            next Begin Erase/Programming
//     001011 Bulk Erase Data Memory: all data bytes to FFh, the same way
//     000001 then 000111 (Bulk Erase Setup 1, 2): the next Begin
//            Erase/Programming is a chip erase, and the last Load says
//            what goes. After Load Configuration or Load Data for Program
//            Memory: program memory, IDs and the configuration word (so
//            code protection goes), and data memory only when the chip
//            was code-protected. After Load Data for Data Memory: data
//            memory. Every source sends 000001, 000111 again after the
//            wait; the model takes them as a new setup that the next
//            session's entry forgets.
//   Other codes are ignored.
// - Address: PC starts at 0 on entry. 0000h-1FFFh is program space (the
//   chip answers for 0000h-03FFh; higher addresses fold onto it) and wraps
//   to 0000h; Load Configuration moves to configuration space 2000h-3FFFh,
//   wrapping to 2000h, where the chip stays until it leaves program mode:
//   2000h-2003h are the ID words, 2006h the device ID (read only), 2007h
//   the configuration word; other cells read 0 and are not written.
//   Data-memory commands use PC's low 6 bits.
// - Code protection: with any of configuration bits 13..4 at 0, program and
//   data memory read as 0 and are not written.
//
// Rules checked at every edge, each recorded under its name:
//   entry   CLOCK or DATA high when VPP rises (the chip does not enter)
//   tset0   100 ns  CLOCK and DATA low before VPP rises (same)
//   thld0   5 us    VPP rise to the first CLOCK edge
//   tset1   100 ns  DATA stable before CLOCK falls (command and load bits)
//   thld1   100 ns  DATA stable after CLOCK falls (same)
//   tdly1   1 us    last CLOCK fall of a command to the next CLOCK rise
//   tdly2   1 us    last CLOCK fall of a data frame to the next CLOCK rise
//   tprog, tera     a command, or VPP falling, during a programming or
//                   erase cycle (the command is not carried out, nor is
//                   its data frame loaded)
//   load    a Begin command with no Load since the last Begin (no write)
//   undocumented  a sequence no maker text or maker's programmer uses,
//                 carried out as the peers that send it report: 011000
//                 after 001001 or 001011 (rpp, pickle)
//
// Device ID (`device_id`, 2006h): 00 0101 011x xxxx, that is 0560h plus the
// revision in the low 5 bits (PICkit 2 device file: device ID 0560h at
// 2006h; PonyProg pic168xx.cpp masks 3FE0h and expects 0560h; pickle
// pic14.h quoting the maker's text). The revision is this model's choice
// (1). 0000h makes the model a PIC16F84 without A, which has no device ID
// (its other write times are not modelled); `present` false is an empty
// socket: the chip never enters program mode and never drives DATA.
//
// Erasing, as the maker's programmer and the peers do it:
// - Chip erase: Load Configuration, 7 x Increment Address, 000001, 000111,
//   001000, wait, 000001, 000111 clears program memory, IDs and the
//   configuration word; data memory only on a code-protected chip (PICkit 2
//   script: "Wont erase EE if no CP/DP set, so erase EE"; EmbedInc
//   picprg_16.pas: data memory is erased only when code protection goes
//   from on to off). Data memory is then erased with Load Data for Data
//   Memory 3FFFh, 000001, 000111, 001000, wait, 000001, 000111 (PICkit 2;
//   pickle does the same for the PIC16F84).
// - t_bulk_erase 10 ms: the bulk erase and unprotect times quoted from the
//   maker's PIC16C84 and PIC16F8X texts and pickle's DS30072B figure for
//   the 16F84A; PICkit 2 waits 10.92 ms.
// - t_data_erase_program 10 ms: the longest wait a source gives for a
//   data byte (PonyProg and pickle 10 ms; usbpicprog 8 ms; PICkit 2 5.46
//   ms). The maker's own maximum for the F84A could not be read.
// - t_erase_program 8 ms for program memory (EmbedInc 8 ms; pickle 4 + 4
//   ms), t_program 4 ms (PICkit 2 4.0 ms).
//
// Readings not confirmed by a maker's text (the conservative one is taken):
// - The line timings (tset0 ... tdly3) come from the PIC16F87X programming
//   document, the sister part with the same serial scheme; tdly3 is 200 ns (the PIC12C5XX
//   table), not 80 ns.
// - Cycle times: see above; no maker text for the F84A was read.
// - 001001 / 001011 followed by 011000 (rpp erases program memory so,
//   pickle data memory): recorded as undocumented, though carried out.
// - What the trailing 000001, 000111 after an erase do on the chip.
// - The chip erase is taken at any PC, not only at 2007h.
// - The command codes, bit order and data frame are confirmed only by the
//   PICkit 2 scripts and the peers, not by the F84A's own text; every
//   Begin needs a Load before it.
// - PC above 03FFh folds onto 0000h-03FFh; unimplemented configuration
//   cells read 0.
// - Code protection also blocks writes to program and data memory until a
//   chip erase.
// - The data frame's start and stop bits are not checked.
#pragma once
#include <cstdint>
#include <vector>

#include "emu/chips/chip.h"
#include "emu/machine/io_device.h"

namespace emu {

struct Pic16f84aTiming {
    Picos tset0 = 100 * 1000;
    Picos thld0 = 5 * kPicosPerMicro;
    Picos tset1 = 100 * 1000;
    Picos thld1 = 100 * 1000;
    Picos tdly1 = 1 * kPicosPerMicro;
    Picos tdly2 = 1 * kPicosPerMicro;
    Picos tdly3 = 200 * 1000;
    Picos t_erase_program = 8 * kPicosPerMilli;
    Picos t_data_erase_program = 10 * kPicosPerMilli;
    Picos t_program = 4 * kPicosPerMilli;
    Picos t_bulk_erase = 10 * kPicosPerMilli;
};

class Pic16f84a : public Chip {
public:
    using Timing = Pic16f84aTiming;
    static constexpr int kProgramWords = 1024;
    static constexpr int kDataBytes = 64;
    static constexpr uint16_t kConfigAddress = 0x2007;
    static constexpr uint16_t kDeviceIdAddress = 0x2006;
    // 2006h: the part's ID in bits 13..5, the revision in bits 4..0.
    static constexpr uint16_t kDeviceId = 0x0560;
    static constexpr uint16_t kDeviceIdMask = 0x3FE0;

    // Command codes.
    enum Command : uint8_t {
        kLoadConfiguration = 0x00,
        kBulkEraseSetup1 = 0x01,
        kLoadProgram = 0x02,
        kLoadData = 0x03,
        kReadProgram = 0x04,
        kReadData = 0x05,
        kIncrementAddress = 0x06,
        kBulkEraseSetup2 = 0x07,
        kBeginEraseProgramming = 0x08,
        kBulkEraseProgram = 0x09,
        kBulkEraseData = 0x0B,
        kBeginProgrammingOnly = 0x18,
    };

    explicit Pic16f84a(Timing timing = {});

    std::vector<uint16_t>& program() { return program_; }
    std::vector<uint16_t>& id() { return id_; }
    uint16_t& config() { return config_; }
    std::vector<uint8_t>& data_memory() { return data_; }
    const std::vector<uint16_t>& program() const { return program_; }
    const std::vector<uint16_t>& id() const { return id_; }
    uint16_t config() const { return config_; }
    const std::vector<uint8_t>& data_memory() const { return data_; }

    // What 2006h reads: the PIC16F84A, revision 1 (a choice); 0000h acts
    // as a PIC16F84 without device ID, other values as other parts.
    uint16_t device_id = kDeviceId | 1;
    // False: nothing in the socket (never in program mode, DATA released).
    bool present = true;

    bool program_mode() const { return mode_; }
    uint16_t pc() const { return pc_; }
    bool busy_at(Picos now) const { return now < busy_until_; }
    // The data latch: the word of the last Load carried out.
    uint16_t latch() const { return latch_; }
    bool code_protected() const { return (config_ & 0x3FF0) != 0x3FF0; }
    // Commands decoded since power-up, in order.
    const std::vector<uint8_t>& commands() const { return commands_; }

    // Chip
    const char* kind() const override { return "pic16f84a"; }
    void erase() override;
    bool load_file(const std::string& path, std::string* error) override;
    bool save_file(const std::string& path, std::string* error) const override;
    std::vector<ChipSignal> signals() const override;

    // The contents in the 8-bit merged Intel HEX layout: program word n at
    // byte 2n, low byte first; IDs at 4000h, configuration at 400Eh, data
    // memory at 4200h (one byte per word). Reading takes any subset; cells
    // not in the text stay erased; bytes outside those ranges are refused.
    std::string to_hex() const;
    bool from_hex(const std::string& text, std::string* error);

    // ProgrammerTarget
    void clock(bool rising, const ProgrammerLines& lines, Picos now) override;
    void data(const ProgrammerLines& lines, Picos now) override;
    void vpp(const ProgrammerLines& lines, Picos at) override;

private:
    enum class Frame { kCommand, kLoad, kRead };
    enum class Erase { kNone, kProgram, kData, kChip };
    enum class Target { kNone, kProgram, kData };

    void clock_rise(Picos now);
    void clock_fall(const ProgrammerLines& lines, Picos now);
    void frame_begins(Picos now);
    void frame_ends(Picos now);
    void execute(uint8_t command, Picos now);
    void load(uint8_t command);
    void carry_out(uint8_t command, bool setup1, Picos now);
    void begin(bool erase_first, Picos now);
    void busy(Picos now, Picos length, const char* rule);
    uint16_t read_word(bool data_memory) const;
    void write_word(bool erase_first);
    bool put_hex_byte(uint32_t at, uint8_t value, std::string* error);
    bool put_hex_data_byte(uint32_t at, uint8_t value, std::string* error);
    uint16_t* hex_word_cell(uint32_t at);

    Timing timing_;
    std::vector<uint16_t> program_;
    std::vector<uint16_t> id_;
    uint16_t config_ = 0x3FFF;
    std::vector<uint8_t> data_;

    // Lines as last seen.
    bool clk_ = false, dtr_ = false;
    Picos low_since_ = 0;  // CLOCK and DATA both low since then
    Picos dtr_change_ = 0;
    Picos latch_fall_ = 0;  // last falling edge that took a bit
    bool latch_fall_seen_ = false;

    bool mode_ = false;
    Picos vpp_rise_ = 0;
    bool first_edge_ = false;  // no CLOCK edge yet since entry

    Frame frame_ = Frame::kCommand;
    int rises_ = 0, falls_ = 0;
    uint32_t shift_ = 0;
    bool frame_refused_ = false;  // a command during a cycle: no effect
    bool have_frame_end_ = false;
    bool last_was_command_ = false;
    Picos frame_end_ = 0;
    uint8_t command_ = 0;
    uint16_t out_word_ = 0;

    uint16_t pc_ = 0;
    uint16_t latch_ = 0x3FFF;
    Target loaded_ = Target::kNone;
    bool config_space_ = false;
    Erase armed_ = Erase::kNone;
    bool setup1_ = false;
    Picos busy_until_ = 0;
    const char* busy_rule_ = "tprog";

    std::vector<uint8_t> commands_;
};

}  // namespace emu
