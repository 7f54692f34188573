// The user's terminal as the emulated PC's display and keyboard: the text
// screen drawn with ANSI colours and code page 437 glyphs on the terminal's
// alternate screen, keys read in raw mode and turned into BIOS key codes.
//
// The display needs 80 x 25 cells. A smaller terminal shows what size is
// needed instead of a screen with rows missing, and the screen comes back
// as soon as the terminal is large enough again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

// UTF-8 text of one code page 437 character.
std::string cp437_utf8(uint8_t c);

struct TermKey {
    enum Kind {
        Char,         // ascii and scan for the BIOS queue
        CtrlC,        // Ctrl-C: the program's (Ctrl-Break or a key, as dosrun is told)
        Quit,         // the escape key: ends the session at once
        PrintScreen,  // the key that stands for PrtSc
        Eof,
    } kind;
    uint8_t ascii;
    uint8_t scan;
};

// The escape key that ends a session: Ctrl-], as in telnet.
constexpr uint8_t kQuitByte = 0x1D;
constexpr const char* kQuitKeyName = "Ctrl-]";
// Terminals rarely pass Print Screen on: F12 stands for it.
constexpr const char* kPrintScreenKeyName = "F12";

// Turns terminal input bytes into keys: escape sequences for the cursor
// and editing keys, a lone ESC after a short pause.
class KeyDecoder {
public:
    // Feeds bytes; complete keys are appended to out.
    void feed(const uint8_t* p, size_t n, std::vector<TermKey>* out);
    // No more bytes followed within the pause: a pending ESC is a key of its own.
    void flush_escape(std::vector<TermKey>* out);
    bool pending() const { return !seq_.empty(); }

private:
    // A byte after ESC: true when the sequence took it, false when it ended
    // a lone ESC and is a key of its own.
    bool continue_sequence(uint8_t c, std::vector<TermKey>* out);
    void finish_sequence(std::vector<TermKey>* out);
    std::string seq_;
};

struct TermSize {
    int rows = 0, cols = 0;  // 0: unknown (not a terminal)
    bool fits_pc() const { return rows == 0 || (rows >= 25 && cols >= 80); }
};

// What the display shows: the text page and the cursor.
struct ScreenView {
    std::vector<uint8_t> cells;  // character and attribute, 80 per row
    int rows = 25;
    int cursor_row = 0, cursor_col = 0;
    uint16_t cursor_shape = 0;  // start line bit 5 hides the cursor
};

class Terminal {
public:
    // in_fd/out_fd: usually 0 and 1. Nothing changes until start().
    Terminal(int in_fd, int out_fd);
    ~Terminal();

    bool input_is_tty() const { return in_tty_; }
    bool output_is_tty() const { return out_tty_; }

    // Raw mode and pending typed-ahead input dropped (when the input is a
    // terminal; piped keys stay), the alternate screen (when the output is
    // one), and the signal handlers.
    void start();
    // Draws what changed since the last call, or the size notice.
    void render(const ScreenView& v);
    // Reads keys: waits for at least one when `block`, else takes what is
    // there. Returns false at the end of the input. A signal (a resize, a
    // request to stop) ends the wait early with true and no keys.
    bool read_keys(bool block, std::vector<TermKey>* out);
    // The same, waiting for a key at most `wait_ns` nanoseconds: true with
    // no keys when the time is up.
    bool read_keys_for(int64_t wait_ns, std::vector<TermKey>* out);
    // Rings the terminal's bell (when the output is a terminal).
    void bell();
    // Leaves the alternate screen and restores the terminal.
    void finish();

    TermSize size() const;

    static void restore_all();  // for atexit and signals
    // SIGINT, SIGTERM or SIGHUP received since start(): its number, else 0.
    static int stop_signal();

private:
    // Reads what the input holds and decodes it; false when a signal
    // interrupted the read. The end of the input sets eof_.
    bool read_input(std::vector<TermKey>* out);
    void draw(const ScreenView& v);
    void draw_size_notice(TermSize s);

    int in_fd_, out_fd_;
    bool in_tty_, out_tty_;
    bool eof_ = false;
    KeyDecoder decoder_;
    ScreenView last_;
    bool drawn_ = false;
    TermSize last_size_;
    bool notice_shown_ = false;
};

}  // namespace emu
