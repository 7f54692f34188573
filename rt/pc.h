// The PC and DOS facts the programs rely on: where the BIOS keeps its
// data, the fields of a program segment prefix, the text video memory and
// the system control port. Every program reaches them by these names, in
// C++ as bda::kColumns, in an .S file as bda.kColumns.
#pragma once
#include "rt/shared_constant.h"

// BIOS data area, segment 0040h (offsets within it).
SHARED_GROUP_CONSTANT(bda, uint16_t, kSegment, 0x0040)
SHARED_GROUP_CONSTANT(bda, uint16_t, kComBase, 0x00)     // 4 words: I/O base of COM1-COM4, 0 = no port
SHARED_GROUP_CONSTANT(bda, uint16_t, kVideoMode, 0x49)   // byte: BIOS video mode
SHARED_GROUP_CONSTANT(bda, uint16_t, kColumns, 0x4A)     // word: text columns
SHARED_GROUP_CONSTANT(bda, uint16_t, kPageStart, 0x4E)   // word: offset of the page on display in video memory
SHARED_GROUP_CONSTANT(bda, uint16_t, kActivePage, 0x62)  // byte: display page on screen
SHARED_GROUP_CONSTANT(bda, uint16_t, kRowsMinus1, 0x84)  // byte: text rows - 1 (EGA and later; 0 before)

// Program segment prefix (offsets from the PSP segment).
SHARED_GROUP_CONSTANT(psp, uint16_t, kMemoryTop, 0x02)         // word: first paragraph beyond the program's block
SHARED_GROUP_CONSTANT(psp, uint16_t, kTerminateAddress, 0x0A)  // far pointer: where DOS goes on at the end
SHARED_GROUP_CONSTANT(psp, uint16_t, kParent, 0x16)            // word: the parent's PSP segment
SHARED_GROUP_CONSTANT(psp, uint16_t, kEnvironment, 0x2C)       // word: the environment block's segment, 0 for none
SHARED_GROUP_CONSTANT(psp, uint16_t, kCommandTail, 0x80)       // length byte, then the text and a CR

// Text video memory, page 0 at offset 0. An 80 x 25 text screen takes
// kScreenBytes there (character, then attribute, for each cell): one record
// of a capture file.
SHARED_GROUP_CONSTANT(video, uint16_t, kColourTextSegment, 0xB800)  // modes 0-3
SHARED_GROUP_CONSTANT(video, uint16_t, kMonoTextSegment, 0xB000)    // mode 7
SHARED_GROUP_CONSTANT(video, uint16_t, kScreenBytes, 4000)

// The real-mode address space below the option ROMs, as linear addresses.
SHARED_GROUP_CONSTANT(memory_map, uint32_t, kVectorTableEnd, 0x00400)  // interrupt vectors 00h-FFh
SHARED_GROUP_CONSTANT(memory_map, uint32_t, kOptionRoms, 0xC0000)      // video BIOS and other adapter ROMs

// The interval timer (8253/8254): channel 0 counts for the BIOS tick,
// channel 2 drives the speaker, and the control port programs a channel.
SHARED_GROUP_CONSTANT(pit, uint16_t, kChannel0, 0x40)
SHARED_GROUP_CONSTANT(pit, uint16_t, kChannel2, 0x42)
SHARED_GROUP_CONSTANT(pit, uint16_t, kControl, 0x43)

// System control port (port B of the 8255): bit 0 gates interval-timer
// channel 2, bit 1 passes its output to the speaker.
SHARED_CONSTANT(uint16_t, kSystemControlPort, 0x61)
SHARED_CONSTANT(uint8_t, kTimer2Gate, 0x01)
SHARED_CONSTANT(uint8_t, kSpeakerData, 0x02)
