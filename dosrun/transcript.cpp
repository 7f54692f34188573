#include "dosrun/transcript.h"

#include "dosrun/terminal.h"
#include "emu/bios/bios.h"

namespace dosrun {

bool shows_full_screen(const emu::Video& video) { return video.text_mode() && (video.cursor_shape() & 0x2000); }

Transcript::Transcript(emu::Video& video, std::FILE* out) : video_(video), out_(out) {
    video_.on_rows_leaving([this](int n, bool clear) { rows_leaving(n, clear); });
}

std::string Transcript::row_text(int row) const {
    std::string line = video_.screen_line(row);
    size_t end = line.find_last_not_of(' ');
    std::string out;
    for (size_t i = 0; end != std::string::npos && i <= end; i++)
        out += emu::cp437_utf8(uint8_t(line[i]));
    return out;
}

int Transcript::content_rows() const {
    int rows = video_.rows();
    while (rows > 0 && row_text(rows - 1).empty())
        rows--;
    return rows;
}

// A row is written unless it was written before and is unchanged since.
void Transcript::put(int row) {
    std::string text = row_text(row);
    written_.resize(size_t(video_.rows()));
    if (written_[size_t(row)] == text)
        return;
    std::fprintf(out_, "%s\n", text.c_str());
    written_[size_t(row)] = text;
}

void Transcript::rows_leaving(int n, bool clear) {
    int rows = video_.rows();
    int count = clear ? std::min(n, content_rows()) : n;
    for (int r = 0; r < count && r < rows; r++)
        put(r);
    written_.resize(size_t(rows));
    written_.erase(written_.begin(), written_.begin() + std::min<size_t>(size_t(n), written_.size()));
    written_.resize(size_t(rows));  // the new rows at the bottom: not written
    if (clear)
        seen_.clear();
    else
        seen_.erase(seen_.begin(), seen_.begin() + std::min<size_t>(size_t(n), seen_.size()));
    std::fflush(out_);
}

std::vector<std::string> Transcript::screen() const {
    std::vector<std::string> rows;
    for (int r = 0; r < video_.rows(); r++)
        rows.push_back(row_text(r));
    return rows;
}

void Transcript::put_replaced(const std::vector<std::string>& now) {
    for (size_t r = 0; r < seen_.size() && r < now.size(); r++) {
        const std::string& old = seen_[r];
        bool grew = now[r].compare(0, old.size(), old) == 0;
        if (old.empty() || grew || written_[r] == old)
            continue;
        std::fprintf(out_, "%s\n", old.c_str());
        written_[r].reset();
    }
}

void Transcript::key_wait() {
    std::vector<std::string> now = screen();
    written_.resize(now.size());
    put_replaced(now);
    seen_ = now;
    // Console output is written as it leaves; a full screen now, once.
    if (shows_full_screen(video_) && now != last_full_) {
        last_full_ = now;
        put_full_screen();
    }
    std::fflush(out_);
}

void Transcript::put_full_screen() {
    written_.assign(size_t(video_.rows()), std::nullopt);
    int rows = content_rows();
    for (int r = 0; r < rows; r++)
        put(r);
}

bool Transcript::finish() {
    int rows = content_rows();
    for (int r = 0; r < rows; r++)
        put(r);
    return std::fflush(out_) == 0 && !std::ferror(out_);
}

}  // namespace dosrun
