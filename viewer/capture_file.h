// The file side of kepview: a capture file is ScreenImage records of 4000
// bytes back to back, and the screen on display is known only by the file
// position just after it (ScreenEnd).
#pragma once
#include <stdint.h>
#include "rt/file.h"
#include "rt/pc.h"

constexpr unsigned kNameRoom = 256;  // ViewedName: up to 255 characters

extern char ViewedName[kNameRoom];
extern DosFile CaptureFile;
extern int32_t CaptureSize;
extern int32_t ScreenEnd;
extern uint8_t ScreenBuffer[video::kScreenBytes];
extern uint16_t BytesRead;
extern uint16_t BytesWritten;
extern bool ShowNext;

// Opens ViewedName for reading and writing at position 0; false when it
// cannot be opened (the pending status is cleared).
bool OpenCaptureFile();
// The operations below are guarded: a failure ends the program.
void UpdateCaptureSize();
void ReadScreen();
void UpdateScreenEnd();
void StepToPreviousScreen();
// Removes the screen on display from the file and positions the file at
// the screen to show in its place (ShowNext set), or leaves everything as
// it was (ShowNext clear).
void DeleteCurrentScreen();
void CloseCaptureFile();
