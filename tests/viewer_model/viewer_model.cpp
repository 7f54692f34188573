#include "tests/viewer_model/viewer_model.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace viewer_model_test {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kScanDel = 83;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanPgDn = 81;

}  // namespace

ViewerModel::ViewerModel(Bytes file, bool viewing_temp_file, ModelFaults faults, std::optional<Bytes> old_temp)
    : f_(std::move(file)), file_(f_), temp_(std::move(old_temp)), viewing_temp_(viewing_temp_file), faults_(faults) {}

void ViewerModel::press(Key k) {
    assert(!ended_);
    queue_.push_back(k.ascii);
    if (k.ascii == 0)
        queue_.push_back(k.scan);
    if (!started_) {
        // The start prompt takes one byte; the scan code of an extended
        // start key is left for the key loop, which takes it as a character.
        if (next_byte() == kEsc) {
            ended_ = true;
            exit_code_ = 0;
            return;
        }
        start();
    }
    while (!ended_ && !queue_.empty())
        key_step();
}

uint8_t ViewerModel::next_byte() {
    assert(!queue_.empty());
    uint8_t b = queue_.front();
    queue_.erase(queue_.begin());
    return b;
}

void ViewerModel::start() {
    started_ = true;
    capture_size_ = (int32_t)f_.size();
    if (capture_size_ < kScreenBytes) {  // "Sorry dude.. Error"
        ended_ = true;
        exit_code_ = 0;
        return;
    }
    read_screen();
    show();
}

// Up to 4000 bytes at the position into the start of the buffer; what lies
// beyond them in the buffer stays as it was.
void ViewerModel::read_screen() {
    int32_t size = (int32_t)f_.size();
    int32_t n = pos_ >= size ? 0 : std::min(kScreenBytes, size - pos_);
    read_from_ = pos_;
    if (n > 0)
        std::memcpy(buffer_.data(), f_.data() + pos_, (size_t)n);
    pos_ += n;
    bytes_read_ = (uint16_t)n;
}

void ViewerModel::key_step() {
    key_char_ = next_byte();
    if (key_char_ == 0)
        key_scan_ = next_byte();
    screen_end_ = pos_;
    if (key_char_ == kEsc) {
        ended_ = true;
        exit_code_ = 0;
        return;
    }
    bool extended = key_char_ == 0;
    bool show_next = false;
    if (extended && key_scan_ == kScanDel && screen_end_ > 0) {
        size_t before = (size_t)deletions_;
        delete_current_screen();
        show_next = (size_t)deletions_ != before;
    } else if (extended && key_scan_ == kScanPgUp && screen_end_ > kScreenBytes) {
        pos_ = std::max<int32_t>(0, screen_end_ - 2 * kScreenBytes);
        show_next = true;
    } else if (extended && key_scan_ == kScanPgDn && screen_end_ + 1 < capture_size_) {
        show_next = true;
    }
    if (show_next && !ended_) {
        read_screen();
        show();
    }
}

// Del: the viewer copies the capture file without the screen's record into
// "kep.$$$", erases the capture file and renames the copy to its name.
void ViewerModel::delete_current_screen() {
    if (!screen_is_one_record()) {
        refused_++;
        return;
    }
    const int32_t start = read_from_;
    Bytes copy(f_.begin(), f_.begin() + start);
    copy.insert(copy.end(), f_.begin() + start + bytes_read_, f_.end());
    if (!copy_and_erase(copy))
        return;
    copy_through_buffer();
    deletions_++;
    if (faults_.refuse_rename) {
        // Erased but not renamed: the remaining screens are in "kep.$$$",
        // the capture file does not reopen and the next read ends the
        // program with error 103 (file not open).
        temp_ = copy;
        file_.reset();
        ended_ = true;
        exit_code_ = 103;
        return;
    }
    take_renamed_copy(copy, start);
}

// Only a screen read whole from one record is that record's own: it was
// read from a record boundary (so it took the whole record, or all of a
// short last one). A screen that straddles two records removes nothing.
bool ViewerModel::screen_is_one_record() const {
    return bytes_read_ != 0 && read_from_ % kScreenBytes == 0 && !viewing_temp_;
}

// The copy into "kep.$$$", then the erase of the viewed file. Any failure
// up to the erase leaves the capture file and the screen as they were,
// and takes the unfinished copy away again; false then.
bool ViewerModel::copy_and_erase(const Bytes& copy) {
    if (faults_.one_open_file || faults_.temp_read_only) {  // "kep.$$$" cannot be created
        refused_++;
        failed_++;
        return false;
    }
    if (faults_.disk_space >= 0) {
        if ((int64_t)copy.size() > faults_.disk_space) {
            faults_.disk_space = 0;  // the writes took what room there was
            temp_.reset();
            refused_++;
            failed_++;
            return false;
        }
        faults_.disk_space -= (int64_t)copy.size();
    }
    if (faults_.refuse_delete || faults_.capture_undeletable) {
        // The viewed file stays; the complete copy stays only when erasing
        // it is refused as well.
        if (faults_.refuse_delete)
            temp_ = copy;
        else
            temp_.reset();
        refused_++;
        failed_++;
        return false;
    }
    return true;
}

// The copy loop goes through the screen buffer record by record, the
// dropped one included: the buffer ends with the last record read over
// the rest of the one before it.
void ViewerModel::copy_through_buffer() {
    int32_t size = (int32_t)f_.size();
    for (int32_t at = 0; at < size; at += kScreenBytes)
        std::memcpy(buffer_.data(), f_.data() + at, (size_t)std::min(kScreenBytes, size - at));
}

// The copy, renamed to the capture file's name, is the file viewed on: at
// the record that followed the deleted one, else at the one before it.
void ViewerModel::take_renamed_copy(const Bytes& copy, int32_t start) {
    temp_.reset();
    f_ = copy;
    file_ = f_;
    capture_size_ = (int32_t)f_.size();
    int32_t next = start < capture_size_ ? start : start - kScreenBytes;
    if (next < 0) {
        // The only screen is gone: an empty file and a blank screen.
        next = 0;
        for (int32_t i = 0; i < kScreenBytes; i += 2) {
            buffer_[(size_t)i] = ' ';
            buffer_[(size_t)i + 1] = 0x07;
        }
    }
    pos_ = next;
}

}  // namespace viewer_model_test
