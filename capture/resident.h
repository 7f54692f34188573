// KEPCAP's resident part: the print-screen capture that stays in memory,
// and what the transient copy hands it before going resident.
//
// Every routine and variable declared here lives in the resident part of
// the program (the objects of capture/res_*, placed first by kepcap.ld):
// once resident, the transient code and data lie under the screen buffer.
//
// Interrupts taken over: 05h (PrtSc), 08h (timer tick), 15h (the keyboard
// intercept, for the PrtSc key where the BIOS does not raise 05h), 28h (DOS
// idle) and 2Fh (multiplex: how a later KEPCAP finds this one).
//
// A PrtSc copies the screen on display into CaptureBuffer and makes it
// pending; the pending screen is appended to CapturePath at once when DOS
// may be entered (InDOS and the critical-error flag clear), otherwise at
// the next timer tick that finds DOS free, or from interrupt 28h, which DOS
// calls while it waits for console input (InDOS then 1). One screen waits
// at a time: a PrtSc while one waits is dropped with a short beep, as is a
// PrtSc in a mode other than 80 x 25 text. A failed write leaves the file
// at its old size and gives a long low beep.
#pragma once
#include <stdint.h>
#include "capture/abi.h"
#include "rt/farptr.h"
#include "rt/pc.h"

// Longest capture path, NUL included.
constexpr unsigned kCapturePathSize = 80;

extern "C" {
// Set up by the transient copy before GoResident.
extern char CapturePath[kCapturePathSize];  // full path: drive, directory, name
extern FarPtr InDosFlag;                    // critical-error flag the byte before
extern uint16_t ResidentPsp;

// The screen buffer (kepcap.ld): over the transient part once resident.
extern uint8_t CaptureBuffer[video::kScreenBytes];

// Takes over the interrupts and stays resident with `paragraphs` from
// the PSP on. Never returns.
[[noreturn]] void GoResident(uint16_t paragraphs);

// Interrupt 23h handler that lets DOS go on as if no Ctrl-C had come, and
// interrupt 24h handler that fails the DOS call (res_entry.S).
void IgnoreBreak();
void FailCritical();

// Entry points (res_entry.S).
void Int05Entry();
void Int08Entry();
void Int15Entry();
void Int28Entry();
void Int2FEntry();
}
