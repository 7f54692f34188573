// The machines the timing-sensitive suites run on: every profile of the
// emulated PC, with channel 0 in the BIOS's mode 3 and in mode 2.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace driver_port_test {

struct Setup {
    const char* profile;
    int mode;
};

inline std::string setup_name(const ::testing::TestParamInfo<Setup>& info) {
    std::string n = info.param.profile;
    for (char& c : n)
        if (!isalnum((unsigned char)c))
            c = '_';
    return n + "_mode" + std::to_string(info.param.mode);
}

inline const auto kAllSetups = ::testing::Values(Setup{"at8", 3}, Setup{"at8", 2}, Setup{"486dx2", 3},
                                                 Setup{"486dx2", 2}, Setup{"p200", 3}, Setup{"p200", 2});

}  // namespace driver_port_test
