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

// Internal cycle times, microseconds: the longest any source gives.
static const uint32_t kProgramUs = 4000;     // Begin Programming Only, program memory
static const uint32_t kDataWriteUs = 10000;  // Begin Erase/Programming, a data byte
static const uint32_t kChipEraseUs = 11000;  // a chip or data-memory erase (PICkit 2: 10.92 ms)

// Where the device ID sits in configuration space.
static const uint8_t kDeviceIdStep = 6;  // 2000h + 6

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

// Programs the word at the address counter: program memory, ID and
// configuration words with Begin Programming Only over the erased cell,
// data bytes with Begin Erase/Programming, as every source does.
static void ProgramWord(bool data_memory, uint16_t value)
{
    Command(data_memory ? kLoadDataData : kLoadDataProgram);
    Send(value);
    Command(data_memory ? kBeginEraseProgramming : kBeginProgrammingOnly);
    ClockWaitUs(data_memory ? kDataWriteUs : kProgramUs);
}

// Bulk Erase Setup 1 and 2, Begin Erase/Programming, the wait, and Setup 1
// and 2 again, as the maker's programmer ends it.
static void EraseCycle()
{
    Command(kBulkEraseSetup1);
    Command(kBulkEraseSetup2);
    Command(kBeginEraseProgramming);
    ClockWaitUs(kChipEraseUs);
    Command(kBulkEraseSetup1);
    Command(kBulkEraseSetup2);
}

// Erases the whole chip. At the configuration word (Load Configuration, up
// to 2007h) the cycle clears program memory, the ID locations and the
// configuration word, so code protection goes; data memory only if the
// chip was protected. So data memory gets its own cycle after a data Load.
// The address counter is left in configuration space: a new session must
// follow before program or data memory.
static void ChipErase()
{
    Command(kLoadConfiguration);
    Send(0x3FFF);
    for (uint8_t i = 0; i < 7; i++)
        Command(kIncrementAddress);
    EraseCycle();
    Command(kLoadDataData);
    Send(0x3FFF);
    EraseCycle();
}

uint16_t PicDeviceId()
{
    NewSession();
    Command(kLoadConfiguration);
    Send(0x3FFF);
    for (uint8_t i = 0; i < kDeviceIdStep; i++)
        Command(kIncrementAddress);
    return ReadWord(false);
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

// Programs cell `cell` at the address counter unless the image wants it
// erased, then reads it back into `back`; false when it differs.
static bool PutCell(const Image *image, Image *back, uint16_t cell, bool data_memory)
{
    uint16_t want = image->cell[cell];
    if (want != ImageErasedValue(image->device, cell))
        ProgramWord(data_memory, want);
    back->cell[cell] = ReadWord(data_memory);
    return back->cell[cell] == want;
}

bool PicConfigWithheld;

ChipResult PicWrite(const Image *image, Image *back)
{
    const uint32_t total = kPicCells;
    bool same = true;
    PicConfigWithheld = false;
    NewSession();
    ChipErase();
    NewSession();
    for (uint16_t w = 0; w < kPicProgramWords; w++) {
        ProgressStep(w, total);
        same &= PutCell(image, back, w, false);
        Command(kIncrementAddress);
    }
    NewSession();
    for (uint16_t b = 0; b < kPicDataBytes; b++) {
        ProgressStep(kPicProgramWords + b, total);
        same &= PutCell(image, back, (uint16_t)(kPicDataCell + b), true);
        Command(kIncrementAddress);
    }
    // ID locations, then the configuration word, which may protect the
    // code, last of all, and only over a chip that verified: a protected
    // chip would hide what went wrong.
    Command(kLoadConfiguration);
    Send(image->cell[kPicIdCell]);
    for (uint16_t w = 0; w < 8; w++) {
        uint16_t cell = w < kPicIdWords ? (uint16_t)(kPicIdCell + w) : w == 7 ? kPicConfigCell : 0;
        if (cell) {
            if (cell == kPicConfigCell && !same && image->cell[cell] != kPicErasedWord) {
                PicConfigWithheld = true;
            } else if (image->cell[cell] != kPicErasedWord) {
                if (w > 0) {
                    Command(kLoadDataProgram);
                    Send(image->cell[cell]);
                }
                Command(kBeginProgrammingOnly);
                ClockWaitUs(kProgramUs);
            }
            back->cell[cell] = ReadWord(false);
            same &= back->cell[cell] == image->cell[cell];
        }
        if (w < 7)
            Command(kIncrementAddress);
    }
    ProgressStep(total, total);
    return same ? kChipOk : kChipMismatch;
}
