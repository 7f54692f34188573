// Opening, reading and positioning the capture file.
#include "viewer/capture_file.h"

char ViewedName[kNameRoom];
DosFile CaptureFile;
int32_t CaptureSize;
int32_t ScreenEnd;
uint8_t ScreenBuffer[video::kScreenBytes];
uint16_t BytesRead;
uint16_t BytesWritten;
bool ShowNext;

bool OpenCaptureFile()
{
    file_open(&CaptureFile, ViewedName);
    return file_status() == 0;
}

void UpdateCaptureSize()
{
    CaptureSize = file_size(&CaptureFile);
    file_guard();
}

// Bytes beyond BytesRead keep what the buffer held: a short last record
// shows over the rest of the screen before it.
void ReadScreen()
{
    BytesRead = file_read(&CaptureFile, ScreenBuffer, video::kScreenBytes);
    file_guard();
}

void UpdateScreenEnd()
{
    ScreenEnd = file_position(&CaptureFile);
    file_guard();
}

// Back to the start of the screen before the one on display. From a screen
// that straddles two records (read after a short last record) the step
// would land before the start of the file; it stops at the first screen.
void StepToPreviousScreen()
{
    int32_t pos = file_position(&CaptureFile);
    file_guard();
    pos -= 2 * (int32_t)video::kScreenBytes;
    if (pos < 0)
        pos = 0;
    file_seek(&CaptureFile, pos);
    file_guard();
}

void CloseCaptureFile() { file_close(&CaptureFile); }
