// The display side of kepview: screens go straight into colour text video
// memory, and the hardware cursor is hidden while they are shown.
#pragma once

// Copies the 4000 bytes of ScreenBuffer to B800h:0000 in one block move.
void ShowScreen();
void HideCursor();
void ShowCursor();
