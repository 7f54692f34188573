// Addresses of a DOS program's symbols from the linker's map, so that tests
// can find a resident program's variables and routines in the emulated PC's
// memory: all of them are offsets in the program's one segment, which
// starts 10h paragraphs after its PSP.
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>

namespace common_test {

class LinkMap {
public:
    explicit LinkMap(const std::string& path) {
        std::ifstream f(path);
        if (!f)
            throw std::runtime_error("no link map at " + path);
        static const std::regex line(R"(^\s+0x([0-9a-fA-F]+)\s+([A-Za-z_][A-Za-z0-9_]*)(\s*=.*)?$)");
        std::string s;
        std::smatch m;
        while (std::getline(f, s))
            if (std::regex_match(s, m, line))
                symbols_[m[2]] = (uint32_t)std::stoul(m[1], nullptr, 16);
    }
    uint16_t operator[](const std::string& name) const {
        auto it = symbols_.find(name);
        if (it == symbols_.end())
            throw std::runtime_error("symbol not in the link map: " + name);
        return (uint16_t)it->second;
    }

private:
    std::map<std::string, uint32_t> symbols_;
};

}  // namespace common_test
