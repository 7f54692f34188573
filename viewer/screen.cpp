// Showing a ScreenImage and switching the hardware cursor.
#include "viewer/screen.h"
#include "viewer/capture_file.h"
#include "rt/console.h"
#include "rt/farptr.h"
#include "rt/pc.h"

void ShowScreen() { far_copy_to(video::kColourTextSegment, 0, ScreenBuffer, video::kScreenBytes); }

// Video BIOS function 01h; BH = 0 for page 0.
static void SetCursorShape(uint16_t shape) { video_bios(0x0100, 0, shape, 0); }

// Start line 20h: bit 5 switches the cursor off.
void HideCursor() { SetCursorShape(0x2000); }

// The underline cursor on scan lines 6 and 7.
void ShowCursor() { SetCursorShape(0x0607); }
