// The user's terminal as the emulated PC's display and keyboard: the text
// screen drawn with ANSI colours and code page 437 glyphs, keys read in raw
// mode and turned into BIOS key codes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

class Machine;

// UTF-8 text of one code page 437 character.
std::string cp437_utf8(uint8_t c);

struct TermKey {
    enum Kind { Char, CtrlC, Eof } kind;
    uint8_t ascii;
    uint8_t scan;
};

// Turns terminal input bytes into keys: escape sequences for the cursor
// and editing keys, a lone ESC after a short pause.
class KeyDecoder {
public:
    // Feeds bytes; complete keys are appended to out. `idle` says no more
    // bytes followed within the pause, so a pending ESC is a key of its own.
    void feed(const uint8_t* p, size_t n, std::vector<TermKey>* out);
    void flush_escape(std::vector<TermKey>* out);
    bool pending() const { return !seq_.empty(); }

private:
    void finish_sequence(std::vector<TermKey>* out);
    std::string seq_;
};

class Terminal {
public:
    // in_fd/out_fd: usually 0 and 1. Raw mode only when in_fd is a terminal.
    Terminal(int in_fd, int out_fd);
    ~Terminal();

    bool input_is_tty() const { return in_tty_; }
    bool output_is_tty() const { return out_tty_; }

    // Redraws when the screen or the cursor changed since the last call.
    void render(Machine& m);
    // Reads keys: waits for at least one when `block`, else takes what is
    // there. Returns false at the end of the input.
    bool read_keys(bool block, std::vector<TermKey>* out);
    // Leaves the cursor below the drawn screen.
    void finish();

    static void restore_all();  // for atexit and signals

private:
    int in_fd_, out_fd_;
    bool in_tty_, out_tty_;
    bool eof_ = false;
    KeyDecoder decoder_;
    std::vector<uint8_t> last_screen_;
    int last_row_ = -1, last_col_ = -1;
    uint16_t last_shape_ = 0;
    int drawn_rows_ = 0;
};

}  // namespace emu
