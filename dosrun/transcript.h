// A log of the PC's screen as text, for a stdout that is not a terminal
// (`dosrun SESSION.BAT > log.txt`, CI): every row the session showed, in
// order, in UTF-8, each once.
//
// Rows are written as they leave the screen: when the teletype's new line
// (and so every int 21h console write) or an int 10h scroll moves them off
// the top, or a clear (CLS, a mode set) wipes them, the blank rows at the
// bottom of a cleared screen left out; at the end, the rows still on the
// screen, again without the blank ones at its bottom. A full-screen program
// (one that waits for a key with the cursor hidden, as KEPVIEW does while
// it shows a screen) has its screen written whole at that wait, each
// distinct screen once, so every page a user looked at is in the log. A
// row a program showed at one key wait and replaced in place by the next
// (KEPVIEW's help text under its first screen) is written at that next
// wait; a row that only grew (a line typed into) is not. A row already
// written and unchanged since is not written again when it leaves.
//
// Not modelled: rows that leave at the bottom (int 10h 07h) or from a
// window that is not the full width from the top row; a screen a program
// drew directly and replaced without a key wait, a scroll or a clear
// between (keys typed ahead are taken without a wait, as on a PC).
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace emu {
class Video;
}

namespace dosrun {

// A program that waits for a key with the cursor hidden shows a full
// screen (KEPVIEW does while it shows a capture); one that waits with the
// cursor on writes to the console.
bool shows_full_screen(const emu::Video& video);

class Transcript {
public:
    // Writes to `out` as rows go; tells `video` to say when they do.
    Transcript(emu::Video& video, std::FILE* out);
    // The top `n` rows are about to leave the screen (`clear`: the window goes whole).
    void rows_leaving(int n, bool clear);
    // A program waits for a key: with the cursor hidden, the screen is a full one.
    void key_wait();
    // The session ended: the rows still on the screen. False when any of
    // the log could not be written.
    bool finish();

private:
    std::string row_text(int row) const;  // UTF-8, trailing blanks off
    int content_rows() const;             // up to the last row that is not blank
    void put(int row);
    void put_full_screen();
    std::vector<std::string> screen() const;
    // The rows shown at the last key wait that have since been replaced in place.
    void put_replaced(const std::vector<std::string>& now);

    emu::Video& video_;
    std::FILE* out_;
    std::vector<std::optional<std::string>> written_;  // per screen row: its text when it was written
    std::vector<std::string> last_full_;               // the last full screen written
    std::vector<std::string> seen_;                    // the screen at the last key wait, moved with its rows
};

}  // namespace dosrun
