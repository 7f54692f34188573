#include "emu/devices/chip_image.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "emu/devices/host_file.h"

namespace emu {

bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {  // a directory reads as an exception
        *error = path + " is not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

bool write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    return replace_file(path, bytes, error);
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool fail(std::string* error, int line, const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    return false;
}

}  // namespace

bool parse_intel_hex(const std::string& text, std::map<uint32_t, uint8_t>* bytes, std::string* error) {
    std::istringstream in(text);
    std::string line;
    uint32_t base = 0;
    bool ended = false;
    for (int number = 1; std::getline(in, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        if (ended)
            return fail(error, number, "text after the end-of-file record");
        if (line[0] != ':' || line.size() % 2 == 0 || line.size() < 11)
            return fail(error, number, "not an Intel HEX record");
        std::vector<uint8_t> rec;
        for (size_t i = 1; i < line.size(); i += 2) {
            int hi = hex_digit(line[i]), lo = hex_digit(line[i + 1]);
            if (hi < 0 || lo < 0)
                return fail(error, number, "not a hex digit");
            rec.push_back(uint8_t(hi * 16 + lo));
        }
        if (rec.size() != size_t(rec[0]) + 5)
            return fail(error, number, "length does not match");
        uint8_t sum = 0;
        for (uint8_t b : rec)
            sum = uint8_t(sum + b);
        if (sum != 0)
            return fail(error, number, "bad checksum");
        uint32_t addr = uint32_t(rec[1]) << 8 | rec[2];
        const uint8_t* data = &rec[4];
        switch (rec[3]) {
        case 0x00:
            for (int i = 0; i < rec[0]; ++i) {
                uint32_t a = base + ((addr + i) & 0xFFFF);
                auto [it, fresh] = bytes->emplace(a, data[i]);
                if (!fresh && it->second != data[i]) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "address %04Xh given twice", unsigned(a));
                    return fail(error, number, buf);
                }
            }
            break;
        case 0x01:
            ended = true;
            break;
        case 0x02:
            if (rec[0] != 2)
                return fail(error, number, "segment record needs 2 bytes");
            base = (uint32_t(data[0]) << 8 | data[1]) << 4;
            break;
        case 0x04:
            if (rec[0] != 2)
                return fail(error, number, "linear address record needs 2 bytes");
            base = (uint32_t(data[0]) << 8 | data[1]) << 16;
            break;
        case 0x03:
        case 0x05:
            // A start address (CS:IP, EIP) means nothing to a chip.
            if (rec[0] != 4)
                return fail(error, number, "start address record needs 4 bytes");
            break;
        default:
            return fail(error, number, "record type not supported");
        }
    }
    if (!ended) {
        *error = "no end-of-file record";
        return false;
    }
    return true;
}

std::string format_intel_hex(const std::map<uint32_t, uint8_t>& bytes) {
    std::string out;
    char buf[16];
    auto it = bytes.begin();
    while (it != bytes.end()) {
        uint32_t start = it->first;
        std::vector<uint8_t> run;
        while (it != bytes.end() && it->first == start + run.size() && run.size() < 16 &&
               (run.empty() || (it->first & 0xFFFF) != 0)) {
            run.push_back(it->second);
            ++it;
        }
        uint8_t sum = uint8_t(run.size() + (start >> 8) + start);
        std::snprintf(buf, sizeof buf, ":%02X%04X00", unsigned(run.size()), unsigned(start & 0xFFFF));
        out += buf;
        for (uint8_t b : run) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
            sum = uint8_t(sum + b);
        }
        std::snprintf(buf, sizeof buf, "%02X\r\n", uint8_t(-sum));
        out += buf;
    }
    out += ":00000001FF\r\n";
    return out;
}

}  // namespace emu
