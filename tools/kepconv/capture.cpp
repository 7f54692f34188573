#include "capture.h"

#include <algorithm>
#include <cstring>

#include "host_file.h"

namespace kepconv {

bool read_capture(const std::string& path, bool cells, Capture& c, std::string& error) {
    c = Capture();
    size_t filled = 0;  // bytes in the last screen read so far
    auto take = [&](const uint8_t* p, size_t n) {
        c.file_bytes += n;
        if (!cells)
            return;
        while (n) {
            if (filled == 0)
                c.screens.emplace_back();  // blank cells, a short record keeps them
            size_t k = std::min(n, kScreenBytes - filled);
            std::memcpy(c.screens.back().bytes.data() + filled, p, k);
            p += k, n -= k;
            filled = (filled + k) % kScreenBytes;
        }
    };
    switch (read_file_chunks(path, kMaxCaptureBytes, take, error)) {
    case ReadResult::kFailed:
        return false;
    case ReadResult::kTooLarge:
        c = Capture();
        error = path + ": larger than 2,147,483,647 bytes, the largest capture file KEPVIEW opens";
        return false;
    case ReadResult::kDone:
        break;
    }
    c.short_bytes = c.file_bytes % kScreenBytes;
    return true;
}

std::vector<uint8_t> join_screens(const std::vector<Screen>& screens) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(screens.data());
    return std::vector<uint8_t>(p, p + screens.size() * kScreenBytes);
}

bool write_capture(const std::string& path, const std::vector<Screen>& screens, std::string& error) {
    return write_file_whole(path, screens.data(), screens.size() * sizeof(Screen), error);
}

}  // namespace kepconv
