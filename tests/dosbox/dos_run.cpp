#include "tests/dosbox/dos_run.h"

namespace dosbox_test {

std::string Shot::text(int r) const {
    std::string s;
    for (int c = 0; c < 80; c++)
        s += (char)video[160 * r + 2 * c];
    return s;
}

Shot parse_shot(const Bytes& record) {
    Shot s;
    if (record.size() < 4007)
        return s;
    std::copy(record.begin(), record.begin() + 4000, s.video.begin());
    s.col = record[4000];
    s.row = record[4001];
    s.cursor_start = record[4002];
    s.cursor_end = record[4003];
    s.mode = record[4004];
    s.last_row = record[4005];
    s.port61 = record[4006];
    if (record.size() >= 4010)
        s.program_paragraphs = record[4008] | record[4009] << 8;
    return s;
}

}  // namespace dosbox_test
