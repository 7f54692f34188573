// A host model of what kepview does to its capture file and its screen,
// key by key: the position arithmetic (ScreenEnd, CaptureSize, BytesRead),
// the screen buffer with its rule that a short read leaves the bytes
// beyond it alone, and the deletion through "kep.$$$".
//
// The model is written from the viewer's documented behaviour, not from
// its code, with these choices of ours taken as the expected behaviour:
// - a deletion happens only when the copy is complete and the viewed file
//   could be erased; otherwise nothing changes (no redraw either);
// - PgUp never goes before position 0;
// - deleting the only screen leaves a 0-byte file and a blank screen;
// - Del removes a record only when the screen on display was read whole
//   from that one record (a short last one included), never a screen that
//   straddles two records;
// - viewing "kep.$$$" itself, Del does nothing.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer_model_test {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kScreenBytes = 4000;
using Screen = std::array<uint8_t, kScreenBytes>;

// One keystroke as the BIOS delivers it: an ordinary key is its character;
// an extended key is character 0 and its scan code.
struct Key {
    uint8_t ascii = 0;
    uint8_t scan = 0;
};

// What the emulated DOS is told to refuse. Only one at a time in practice.
struct ModelFaults {
    int64_t disk_space = -1;           // bytes writes may still add; -1 unlimited
    bool refuse_delete = false;        // every erase fails
    bool refuse_rename = false;        // every rename fails
    bool capture_undeletable = false;  // only the capture file refuses erase
    bool one_open_file = false;        // a second file cannot be open at once
    bool temp_read_only = false;       // an old read-only "kep.$$$" is in the way
};

class ViewerModel {
public:
    // `old_temp`: what an old "kep.$$$" beside the capture file holds.
    ViewerModel(Bytes file, bool viewing_temp_file, ModelFaults faults, std::optional<Bytes> old_temp = {});

    // Feeds one keystroke while the viewer waits for one. Afterwards the
    // viewer either waits again (ended() false, screen() on display) or
    // has ended.
    void press(Key k);

    bool started() const { return started_; }
    bool ended() const { return ended_; }
    int exit_code() const { return exit_code_; }
    const Screen& screen() const { return screen_; }
    // The capture file, or nothing once it is gone (a rename that failed
    // after the erase).
    const std::optional<Bytes>& file() const { return file_; }
    // What "kep.$$$" holds at the end, if anything is left there.
    const std::optional<Bytes>& temp_file() const { return temp_; }

    int32_t screen_end() const { return screen_end_; }
    int32_t position() const { return pos_; }
    // How many deletions removed a record, and how many were refused or
    // failed and changed nothing.
    int deletions() const { return deletions_; }
    int deletions_refused() const { return refused_; }
    // Of those, the ones that a DOS failure stopped (copy, erase).
    int deletions_failed() const { return failed_; }

private:
    uint8_t next_byte();
    void start();
    void key_step();
    void read_screen();
    void show() { screen_ = buffer_; }
    void delete_current_screen();
    bool screen_is_one_record() const;
    bool copy_and_erase(const Bytes& copy);
    void copy_through_buffer();
    void take_renamed_copy(const Bytes& copy, int32_t start);

    Bytes f_;  // the capture file while it is there
    std::optional<Bytes> file_;
    std::optional<Bytes> temp_;
    bool viewing_temp_;
    ModelFaults faults_;

    std::vector<uint8_t> queue_;  // key bytes not read yet
    bool started_ = false;
    bool ended_ = false;
    int exit_code_ = -1;

    int32_t pos_ = 0;
    int32_t capture_size_ = 0;
    int32_t screen_end_ = 0;
    uint16_t bytes_read_ = 0;
    int32_t read_from_ = 0;  // where the screen in the buffer was read from
    Screen buffer_{};
    Screen screen_{};
    uint8_t key_char_ = 0;
    uint8_t key_scan_ = 0;
    int deletions_ = 0;
    int refused_ = 0;
    int failed_ = 0;
};

}  // namespace viewer_model_test
