#include "dosrun/terminal_pc.h"

namespace dosrun {

void print_final_screen(Machine& m) {
    auto lines = m.video().screen_lines();
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    for (auto& l : lines) {
        std::string out;
        size_t end = l.find_last_not_of(' ');
        l = end == std::string::npos ? "" : l.substr(0, end + 1);
        for (unsigned char c : l)
            out += cp437_utf8(c);
        std::printf("%s\n", out.c_str());
    }
}

}  // namespace dosrun
