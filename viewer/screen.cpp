// Showing a ScreenImage and switching the hardware cursor.
#include "viewer/screen.h"
#include "viewer/capture_file.h"
#include "rt/farptr.h"

static const uint16_t kColourTextSegment = 0xB800;

void ShowScreen() { far_copy_to(kColourTextSegment, 0, ScreenBuffer, kScreenBytes); }

static void SetCursorShape(uint16_t shape)
{
    uint16_t ax = 0x0100;
    asm volatile("int $0x10"
                 : "+a"(ax), "+c"(shape)
                 : "b"((uint16_t)0)
                 : "dx", "memory", "cc");
}

// Start line 20h: bit 5 switches the cursor off.
void HideCursor() { SetCursorShape(0x2000); }

// The underline cursor on scan lines 6 and 7.
void ShowCursor() { SetCursorShape(0x0607); }
