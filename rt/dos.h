// MS-DOS services (int 21h): the function numbers, which C++ and the .S
// files share (dosfn::kWrite in C++, dosfn.kWrite in an .S file), and our
// C++'s int 21h call, dos_call, with the wrappers of the common functions.
//
// dos_call takes a block of registers and gives back the registers and the
// carry flag, as Linux's boot code has intcall. It is always inlined, and
// its block is a set of plain values that the compiler keeps in the
// registers themselves: no register block is ever made in memory, so the
// call also works inside code that runs on another program's stack (SS is
// not DS there), and no register is loaded that DOS does not read. Every
// call here hands our ES (= DS, which the compiled code relies on) back.
#pragma once
#include "rt/shared_constant.h"

// Function numbers (AH).
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kCurrentDrive, 0x19)      // AL = the drive, 0 = A:
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kSetVector, 0x25)         // AL = the vector, DS:DX = the handler
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kKeep, 0x31)              // stay resident: AL = exit code, DX = paragraphs
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kInDosAddress, 0x34)      // ES:BX = the InDOS flag
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kGetVector, 0x35)         // AL = the vector: ES:BX = the handler
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kCreate, 0x3C)            // DS:DX = a name, CX = attributes: AX = a handle
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kOpen, 0x3D)              // DS:DX = a name, AL = dos_open::*: AX = a handle
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kClose, 0x3E)             // BX = a handle
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kRead, 0x3F)              // BX = a handle, CX bytes to DS:DX: AX read
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kWrite, 0x40)             // BX = a handle, CX bytes from DS:DX: AX written
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kErase, 0x41)             // DS:DX = a name
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kSeek, 0x42)              // BX, CX:DX from AL = dos_seek::*: DX:AX
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kIoctl, 0x44)             // AL = dos_ioctl::*
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kCurrentDirectory, 0x47)  // DL = the drive (0 = current), DS:SI = 64 bytes
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kFreeBlock, 0x49)         // ES = the block
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kTerminate, 0x4C)         // AL = exit code
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kReturnCode, 0x4D)        // AL = a child's exit code, AH = how it ended
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kSetPsp, 0x50)            // BX = the current process
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kCurrentPsp, 0x51)        // BX = the current process (also while DOS is busy)
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kRename, 0x56)            // DS:DX = the old name, ES:DI = the new one
SHARED_GROUP_CONSTANT(dosfn, uint8_t, kGetPsp, 0x62)            // BX = the current process

// Open modes (AL of dosfn::kOpen).
SHARED_GROUP_CONSTANT(dos_open, uint8_t, kReadOnly, 0x00)
SHARED_GROUP_CONSTANT(dos_open, uint8_t, kReadWrite, 0x02)

// Where a seek counts from (AL of dosfn::kSeek).
SHARED_GROUP_CONSTANT(dos_seek, uint8_t, kFromStart, 0)
SHARED_GROUP_CONSTANT(dos_seek, uint8_t, kFromPosition, 1)
SHARED_GROUP_CONSTANT(dos_seek, uint8_t, kFromEnd, 2)

// IOCTL: "get device information" (AL of dosfn::kIoctl) for the handle in
// BX fails only when it is not open; DX gets the information, whose bit
// kIsDevice says a device rather than a file.
SHARED_GROUP_CONSTANT(dos_ioctl, uint8_t, kDeviceInfo, 0x00)
SHARED_GROUP_CONSTANT(dos_ioctl, uint16_t, kIsDevice, 0x0080)

// DOS error codes (AX after a failed call).
SHARED_GROUP_CONSTANT(dos_error, uint16_t, kFileNotFound, 2)

#ifndef __ASSEMBLER__
#include "rt/farptr.h"

// AX of a call: the function in AH, its sub-function or value in AL.
constexpr uint16_t dos_ax(uint8_t fn, uint8_t al = 0) { return (uint16_t)(fn << 8 | al); }

// What BX, CX or DX holds at the call: the value of a register that the
// caller leaves unset, which DOS does not read. It costs no instruction.
[[gnu::always_inline]] static inline uint16_t dos_held_bx()
{
    uint16_t v;
    asm volatile("" : "=b"(v));
    return v;
}
[[gnu::always_inline]] static inline uint16_t dos_held_cx()
{
    uint16_t v;
    asm volatile("" : "=c"(v));
    return v;
}
[[gnu::always_inline]] static inline uint16_t dos_held_dx()
{
    uint16_t v;
    asm volatile("" : "=d"(v));
    return v;
}

// The registers of an int 21h call: they go in, and come back as DOS
// leaves them. Set them with designated initializers, those DOS reads
// only: `DosRegs r = {.ax = dos_ax(dosfn::kClose), .bx = handle};`.
struct DosRegs {
    uint16_t ax;
    uint16_t bx = dos_held_bx();
    uint16_t cx = dos_held_cx();
    uint16_t dx = dos_held_dx();
};

// One int 21h call on r; false when DOS reports a failure (carry set), AX
// then holding its error code. SI and DI are kept (DOS keeps them for the
// functions called this way). ES is neither given nor taken: the functions
// with a segment in ES have wrappers of their own (dos_far_result,
// dos_free_block in rt/tsr.h), which hand our ES (= DS, which the compiled
// code relies on) back.
[[gnu::always_inline]] static inline bool dos_call(DosRegs &r)
{
    bool failed;
    asm volatile("int $0x21" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed) : : "memory");
    return !failed;
}

// dos_call for a function that also takes DS:SI.
[[gnu::always_inline]] static inline bool dos_call(DosRegs &r, const void *si)
{
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 : "S"((uint16_t)(uintptr_t)si)
                 : "memory");
    return !failed;
}

// Result of a DOS call: CF clear, or the error code DOS returned.
struct DosResult {
    uint16_t ax;  // AX on return (the value, or the error code)
    bool failed;  // carry flag
};

// The wrappers below that take or return one or two registers keep their
// own exact register lists: dos_call would tell the compiler that BX, CX
// and DX all change, and the callers pay for that in every program.

// An int 21h function that returns a far address in ES:BX; our ES (= DS)
// is kept.
static inline FarPtr dos_far_result(uint8_t fn, uint8_t al = 0)
{
    uint16_t seg, off;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %0\n\t"
                 "popw %%es"
                 : "=r"(seg), "=b"(off)
                 : "a"(dos_ax(fn, al))
                 : "memory", "cc");
    FarPtr p;
    p.off = off;
    p.seg = seg;
    return p;
}

static inline FarPtr dos_get_vector(uint8_t n) { return dos_far_result(dosfn::kGetVector, n); }

static inline void dos_set_vector(uint8_t n, FarPtr v)
{
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(dos_ax(dosfn::kSetVector, n)), "r"(v.seg), "d"(v.off)
                 : "memory", "cc");
}

// Write n bytes at DS:buf to a handle.
static inline DosResult dos_write(uint16_t handle, const void *buf, uint16_t n)
{
    DosRegs r = {.ax = dos_ax(dosfn::kWrite), .bx = handle, .cx = n, .dx = (uint16_t)(uintptr_t)buf};
    DosResult result;
    result.failed = !dos_call(r);
    result.ax = r.ax;
    return result;
}

// Set DOS's current process (function 50h).
static inline void dos_set_psp(uint16_t seg)
{
    asm volatile("int $0x21" : : "a"(dos_ax(dosfn::kSetPsp)), "b"(seg) : "memory", "cc");
}

static inline uint16_t dos_get_psp()
{
    uint16_t seg;
    asm volatile("int $0x21" : "=b"(seg) : "a"(dos_ax(dosfn::kGetPsp)) : "memory", "cc");
    return seg;
}

[[noreturn]] static inline void dos_terminate(uint8_t code)
{
    asm volatile("int $0x21" : : "a"(dos_ax(dosfn::kTerminate, code)) : "memory");
    __builtin_unreachable();
}

// Terminate and stay resident, keeping `paragraphs` from the PSP on.
[[noreturn]] static inline void dos_keep(uint8_t code, uint16_t paragraphs)
{
    asm volatile("int $0x21" : : "a"(dos_ax(dosfn::kKeep, code)), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}
#endif
