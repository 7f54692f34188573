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
    std::fflush(out_);
}

void Transcript::key_wait() {
    if (!shows_full_screen(video_))
        return;  // console output: written as it leaves
    std::vector<std::string> screen;
    for (int r = 0; r < video_.rows(); r++)
        screen.push_back(row_text(r));
    if (screen == last_full_)
        return;
    last_full_ = screen;
    put_full_screen();
}

void Transcript::put_full_screen() {
    written_.assign(size_t(video_.rows()), std::nullopt);
    int rows = content_rows();
    for (int r = 0; r < rows; r++)
        put(r);
    std::fflush(out_);
}

void Transcript::finish() {
    int rows = content_rows();
    for (int r = 0; r < rows; r++)
        put(r);
    std::fflush(out_);
}

}  // namespace dosrun
