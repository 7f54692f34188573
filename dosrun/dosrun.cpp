#include "dosrun/dosrun.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace dosrun {

std::string seconds_text(Picos t) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%09llu", (unsigned long long)(t / kPicosPerSecond),
                  (unsigned long long)(t % kPicosPerSecond / 1000));
    return text;
}

bool is_directory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool read_host_file(const std::string& path, std::vector<uint8_t>* bytes) {
    if (!is_file(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace dosrun
