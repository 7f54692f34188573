// 24C01, 24C02, 24C04, 24C08 and 24C16 serial EEPROMs on the I2C bus, and
// the older Microchip 24C01A, 24C02A and 24C04A with their smaller pages.
//
// Wiring behind the programmer:
//
//   SDA  = DTR through the programmer's open drain: the bus is low when the
//          programmer drives DTR low or the chip pulls it low
//   SCL  = RTS (the chip never stretches the clock)
//   CTS  = the bus SDA, that is DTR AND the chip's output
//   VPP  = not connected; the chip is powered all the time
//
// With PGX21 a client works the bus with SETPIN(SDA, level),
// SETPIN(SCL, level) and GETPIN(SDA); there is no programming mode to enter
// or leave, and DATA/CLOCK (which change DTR and RTS in one write) are not
// for this chip. Each SETPIN waits one BitWait after its change, which keeps
// every phase above the standard-mode minimums below. The installation probe
// and SETPIN(VCC) clock SCL ten times with SDA released, then leave SDA and
// SCL low; that ends any transfer the chip was stuck in (the datasheets'
// recovery: clocks with SDA high, then a START). A client should lower SCL
// before SETPIN(VCC): the probe writes DTR and RTS low together, and with
// SCL high that is an SDA edge during SCL high (a START or STOP).
//
// The protocol, as the makers' datasheets give it:
// - START = SDA falls while SCL is high; STOP = SDA rises while SCL is high.
//   Data bits are taken at the rising edge of SCL, most significant first;
//   the ninth clock of each byte is the acknowledge (SDA low = ACK).
// - Device address byte: 1010, then A2 A1 A0 for the 24C01/02, A2 A1 P0 for
//   the 24C04, A2 P1 P0 for the 24C08, P2 P1 P0 for the 24C16 (P = block,
//   the high bits of the cell address), then R/W (1 = read). A bits must
//   match `address_pins`, else the chip does not acknowledge and waits for
//   the next START.
// - Write: device address (W), word address, data bytes, STOP. Bytes fill a
//   page buffer; past the page's end the address wraps to the page's start,
//   so only the last page-size bytes count. The page depends on the part:
//     24c01, 24c02            8 bytes (Atmel AT24C01A/02, doc 0180)
//     24c04, 24c08, 24c16    16 bytes (Atmel doc 0180; ST M24Cxx: 16 for all)
//     24c01a, 24c02a          2 bytes (Microchip 24C01A/02A, DS11183D)
//     24c04a                  8 bytes (Microchip 24C04A, DS11183D)
//   A master that sends a larger page than the part's overwrites the start
//   of the page: the model does what the part does. STOP starts the self-timed write cycle (tWR): until it ends
//   the chip acknowledges nothing, so software polls with START + device
//   address (W) until it answers ACK.
// - Reads: current address (device address R; the byte after the last one
//   accessed), random (a write of the word address, a repeated START, then
//   device address R), sequential (the master acknowledges each byte and
//   the next follows; after the last cell comes cell 0). The master ends a
//   read with no acknowledge and STOP.
// - WP (`write_protect`): when set, writes are acknowledged as usual but
//   change nothing and start no write cycle; reads are unaffected.
//
// Rules checked at every edge (standard mode, 100 kHz; the strictest value
// of the makers' tables), each recorded under its name:
//   tHIGH   4.0 us  SCL high
//   tLOW    4.7 us  SCL low
//   tSU:STA 4.7 us  SCL rise to a (repeated) START
//   tHD:STA 4.0 us  START to the next SCL fall
//   tSU:DAT 250 ns  SDA change to SCL rise
//   tSU:STO 4.7 us  SCL rise to STOP
//   tBUF    4.7 us  STOP to the next START
//   tWR     a transfer clocked on after the chip refused its address during
//           the write cycle (the poll itself, START + address, is allowed)
// The chip's output is valid tAA = 4.5 us after SCL falls (until then the
// previous level stays on the line), and the write cycle takes tWR = 10 ms.
//
// Readings not confirmed by a maker's text (the conservative one is taken):
// - tWR is 10 ms, the longest any of the makers' tables gives.
// - After the last cell a sequential read goes on at cell 0, and at power-up
//   the address pointer is 0.
// - With WP set, data bytes are still acknowledged, so software cannot
//   detect the protection by a missing ACK.
// - A START or STOP inside a byte abandons the transfer; a write starts only
//   at a STOP right after an acknowledged data byte (a repeated START drops
//   the bytes received).
// - An SDA edge at the same instant as an SCL edge is taken in the order the
//   UART reports them (DTR first): with SCL high it is a START or STOP.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "emu/chips/chip.h"
#include "emu/machine/io_device.h"

namespace emu {

struct Eeprom24cTiming {
    Picos t_high = 4000 * 1000;
    Picos t_low = 4700 * 1000;
    Picos t_su_sta = 4700 * 1000;
    Picos t_hd_sta = 4000 * 1000;
    Picos t_su_dat = 250 * 1000;
    Picos t_su_sto = 4700 * 1000;
    Picos t_buf = 4700 * 1000;
    Picos t_aa = 4500 * 1000;
    Picos t_wr = 10 * kPicosPerMilli;
};

class Eeprom24c : public Chip {
public:
    enum Kind { k24c01, k24c02, k24c04, k24c08, k24c16, k24c01a, k24c02a, k24c04a, kKindCount };
    using Timing = Eeprom24cTiming;

    explicit Eeprom24c(Kind kind, Timing timing = {});
    static const char* kind_name(Kind kind);
    // The kind named "24c02a" and so on; false for none.
    static bool kind_by_name(const std::string& name, Kind* kind);

    // Levels of the A2 A1 A0 pins (bit 2 = A2); pins a kind uses as block
    // bits are ignored.
    uint8_t address_pins = 0;
    bool write_protect = false;

    size_t size() const { return mem_.size(); }
    int page_size() const { return page_; }
    std::vector<uint8_t>& memory() { return mem_; }
    const std::vector<uint8_t>& memory() const { return mem_; }
    uint16_t address_pointer() const { return pointer_; }
    bool write_cycle_at(Picos now) const { return now < busy_until_; }
    // Write cycles started since power-up.
    int write_cycles() const { return write_cycles_; }

    // Chip
    const char* kind() const override { return kind_name(kind_); }
    void erase() override;
    bool load_file(const std::string& path, std::string* error) override;
    bool save_file(const std::string& path, std::string* error) const override;
    std::vector<ChipSignal> signals() const override;

    // ProgrammerTarget
    void clock(bool rising, const ProgrammerLines& lines, Picos now) override;
    void data(const ProgrammerLines& lines, Picos now) override;

private:
    enum class Phase { kIdle, kAddress, kWordAddress, kWrite, kRead, kIgnore };
    enum class Condition { kNone, kStart, kStop };

    void clock_rise(const ProgrammerLines& lines, Picos now);
    void clock_fall(Picos now);
    void start(Picos now);
    void stop(Picos now);
    void end_of_byte(Picos now);  // SCL fell after the eighth bit
    void end_of_ack(Picos now);   // SCL fell after the ninth
    void present_read_bit(Picos now);
    bool address_matches(uint8_t dev) const;

    Kind kind_;
    Timing timing_;
    int page_;
    uint8_t pin_mask_;  // A pins compared with the device address byte
    std::vector<uint8_t> mem_;

    // The bus as the chip saw it last.
    bool scl_ = false;
    bool scl_fell_ = false;  // SCL has fallen since power-up
    Picos scl_rise_ = 0, scl_fall_ = 0, sda_change_ = 0;
    bool sda_changed_ = false;
    Condition last_condition_ = Condition::kNone;
    Picos condition_time_ = 0;
    bool start_hold_pending_ = false;  // a START waits for its SCL fall

    Phase phase_ = Phase::kIdle;
    int rises_ = 0;  // rising SCL edges in the current byte, 0..9
    uint8_t shift_ = 0;
    bool acked_ = false;       // the chip acknowledged the byte just received
    bool master_ack_ = false;  // the master acknowledged the byte just sent
    bool read_ = false;
    bool refused_busy_ = false;  // address refused because of the write cycle
    bool busy_reported_ = false;
    uint8_t block_ = 0;
    uint16_t pointer_ = 0;
    uint8_t out_byte_ = 0;
    std::vector<std::pair<uint16_t, uint8_t>> pending_;
    Picos busy_until_ = 0;
    int write_cycles_ = 0;
};

}  // namespace emu
