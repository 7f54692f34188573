// PIC16F84A in program/verify mode, through the driver's DATA and CLOCK.
//
// The driver clocks a bit when CLOCK falls: SETPIN(DATA, b), SETPIN(CLOCK,
// 1), SETPIN(CLOCK, 0) sends b on DTR with one RTS pulse; SETPIN(CLOCK, 1)
// then GETPIN(DATA) makes a pulse with DTR high (the open drain released)
// and returns what the chip drove onto the line. The chip latches data on
// the falling clock and drives its output from the rising one.
//
// Program/verify mode: the chip enters it when VPP rises while CLOCK and
// DATA are low, and leaves it when VPP falls. SETPIN on VCC probes the
// programmer again, which takes the programming voltage off and leaves DTR
// and RTS low; the first bit clocked after it makes the driver raise VPP
// (its start sequence) before the bit. So every session begins with
// SETPIN(VCC) and its first command enters the mode with the address
// counter at 0; the final SETPIN(VCC) leaves it.
//
// Commands are 6 bits, least significant first. Data frames are 16 clocks:
// a 0 start bit, 14 data bits least significant first, a 0 stop bit; a read
// frame returns the word in the same places. Between a command and its data
// at least 1 us passes (tdly2); the programming and erase cycles are waited
// out on the interval timer from the moment the command's last clock fell.
#include "pgxprog/chip.h"
#include "pgxprog/clock.h"
#include "pgxprog/link.h"

enum : uint8_t {
    kLoadConfiguration = 0x00,
    kLoadDataProgram = 0x02,
    kLoadDataData = 0x03,
    kReadDataProgram = 0x04,
    kReadDataData = 0x05,
    kIncrementAddress = 0x06,
    kBeginEraseProgramming = 0x08,
    kBeginProgrammingOnly = 0x18,
    kBulkEraseSetup1 = 0x01,
    kBulkEraseSetup2 = 0x07,
};

// Internal cycle times (maximums), microseconds.
static const uint32_t kProgramUs = 4000;     // Begin Programming Only
static const uint32_t kChipEraseUs = 10000;  // the erase of the whole chip

static Stamp LastFrame;
static uint8_t DelayCounts;  // tdly2 in counts

static void ClockOut(bool bit)
{
    SetPin(PinData, bit);
    SetPin(PinClock, 1);
    SetPin(PinClock, 0);
}

static bool ClockIn()
{
    SetPin(PinClock, 1);
    return GetPin(PinData) != 0;
}

static void Command(uint8_t code)
{
    ClockWaitSince(LastFrame, DelayCounts);
    for (uint8_t i = 0; i < 6; i++)
        ClockOut(code >> i & 1);
    LastFrame = ClockStamp();
}

static void Send(uint16_t word)
{
    ClockWaitSince(LastFrame, DelayCounts);
    uint16_t frame = (uint16_t)((word & 0x3FFF) << 1);
    for (uint8_t i = 0; i < 16; i++)
        ClockOut(frame >> i & 1);
    LastFrame = ClockStamp();
}

static uint16_t Receive()
{
    ClockWaitSince(LastFrame, DelayCounts);
    uint16_t frame = 0;
    for (uint8_t i = 0; i < 16; i++)
        frame = (uint16_t)(frame | (uint16_t)ClockIn() << i);
    LastFrame = ClockStamp();
    return (uint16_t)(frame >> 1 & 0x3FFF);
}

// A fresh session: program/verify mode from the next command on, the
// address counter at 0.
static void NewSession()
{
    SetPin(PinVcc, 1);
    DelayCounts = ClockCountsNs(1000);
    LastFrame = ClockStamp();
}

static uint16_t ReadWord(bool data_memory)
{
    Command(data_memory ? kReadDataData : kReadDataProgram);
    uint16_t w = Receive();
    return data_memory ? (uint16_t)(w & 0xFF) : w;
}

// Programs the word at the address counter and reads it back.
static uint16_t ProgramWord(bool data_memory, uint16_t value)
{
    Command(data_memory ? kLoadDataData : kLoadDataProgram);
    Send(value);
    Command(kBeginProgrammingOnly);
    ClockWaitUs(kProgramUs);
    return ReadWord(data_memory);
}

// Erases program memory, ID locations, the configuration word (so code
// protection goes) and data memory, as the maker's procedure for a
// protected chip does it at the configuration word: Load Configuration,
// up to 2007h, Bulk Erase Setup 1 and 2, Begin Erase/Programming. The
// address counter is left in configuration space, so a new session must
// follow before program or data memory.
static void ChipErase()
{
    Command(kLoadConfiguration);
    Send(0x3FFF);
    for (uint8_t i = 0; i < 7; i++)
        Command(kIncrementAddress);
    Command(kBulkEraseSetup1);
    Command(kBulkEraseSetup2);
    Command(kBeginEraseProgramming);
    ClockWaitUs(kChipEraseUs);
}

static const uint32_t kReadSteps = kPicCells;

ChipResult PicRead(Image *out)
{
    NewSession();
    for (uint16_t b = 0; b < kPicDataBytes; b++) {
        ProgressStep(b, kReadSteps);
        out->cell[kPicDataCell + b] = ReadWord(true);
        Command(kIncrementAddress);
    }
    NewSession();
    for (uint16_t w = 0; w < kPicProgramWords; w++) {
        ProgressStep(kPicDataBytes + w, kReadSteps);
        out->cell[w] = ReadWord(false);
        Command(kIncrementAddress);
    }
    Command(kLoadConfiguration);
    Send(0x3FFF);
    for (uint16_t w = 0; w < 8; w++) {
        if (w < kPicIdWords)
            out->cell[kPicIdCell + w] = ReadWord(false);
        else if (w == 7)
            out->cell[kPicConfigCell] = ReadWord(false);
        if (w < 7)
            Command(kIncrementAddress);
    }
    ProgressStep(kReadSteps, kReadSteps);
    return kChipOk;
}

ChipResult PicErase()
{
    NewSession();
    ChipErase();
    return kChipOk;
}

// Programs cell `cell` at the address counter when the image gives a value
// other than the erased one.
static ChipResult PutCell(const Image *image, uint16_t cell, bool data_memory, Mismatch *m)
{
    uint16_t want = image->cell[cell];
    if (want == ImageErasedValue(image->device, cell))
        return kChipOk;
    uint16_t got = ProgramWord(data_memory, want);
    if (got == want)
        return kChipOk;
    m->cell = cell;
    m->read = got;
    return kChipMismatch;
}

ChipResult PicWrite(const Image *image, Mismatch *m)
{
    const uint32_t total = kPicCells;
    NewSession();
    ChipErase();
    NewSession();
    bool answered = false;
    for (uint16_t w = 0; w < kPicProgramWords; w++) {
        ProgressStep(w, total);
        ChipResult r = PutCell(image, w, false, m);
        if (r != kChipOk)
            // Nothing but ones from the first word programmed: no chip
            // drives the line.
            return !answered && m->read == kPicErasedWord ? kChipNoAnswer : r;
        if (image->cell[w] != kPicErasedWord)
            answered = true;
        Command(kIncrementAddress);
    }
    NewSession();
    for (uint16_t b = 0; b < kPicDataBytes; b++) {
        ProgressStep(kPicProgramWords + b, total);
        if (ChipResult r = PutCell(image, (uint16_t)(kPicDataCell + b), true, m))
            return r;
        Command(kIncrementAddress);
    }
    // ID locations, then the configuration word, which may protect the
    // code, last of all.
    Command(kLoadConfiguration);
    Send(image->cell[kPicIdCell]);
    for (uint16_t w = 0; w < 8; w++) {
        uint16_t cell = w < kPicIdWords ? (uint16_t)(kPicIdCell + w) : w == 7 ? kPicConfigCell : 0;
        if (cell && image->cell[cell] != kPicErasedWord) {
            if (w > 0) {
                Command(kLoadDataProgram);
                Send(image->cell[cell]);
            }
            Command(kBeginProgrammingOnly);
            ClockWaitUs(kProgramUs);
            uint16_t got = ReadWord(false);
            if (got != image->cell[cell]) {
                m->cell = cell;
                m->read = got;
                return kChipMismatch;
            }
        }
        if (w < 7)
            Command(kIncrementAddress);
    }
    ProgressStep(total, total);
    return kChipOk;
}
