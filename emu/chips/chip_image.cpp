#include "emu/chips/chip_image.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "emu/chips/host_file.h"

namespace emu {

bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    struct stat st;
    bool there = stat(path.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {  // a directory reads as an exception
        *error = path + " is not a file";
        return false;
    }
    if (there && uint64_t(st.st_size) > kMaxChipFileBytes) {  // refused before a byte is read
        *error = path + " holds " + std::to_string(st.st_size) + " bytes, more than any chip's file (" +
                 std::to_string(kMaxChipFileBytes) + " bytes at most)";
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

// Blanks and the CR of a CR LF line end go.
void trim_line_end(std::string* line) {
    while (!line->empty() && (line->back() == '\r' || line->back() == ' ' || line->back() == '\t'))
        line->pop_back();
}

// One record, ":LLAAAATT...CC": byte count, address, type, data, checksum.
struct HexRecord {
    std::vector<uint8_t> bytes;
    uint8_t count() const { return bytes[0]; }
    uint16_t address() const { return uint16_t(bytes[1] << 8 | bytes[2]); }
    uint8_t type() const { return bytes[3]; }
    const uint8_t* data() const { return &bytes[4]; }
    // The data's first two bytes, high byte first (a segment or linear base).
    uint32_t data_word() const { return uint32_t(bytes[4]) << 8 | bytes[5]; }
};

// The record a line holds: "" or why it is none. Its bytes, the checksum
// with them, add up to 0 modulo 256.
std::string decode_record(const std::string& line, HexRecord* rec) {
    if (line[0] != ':' || line.size() % 2 == 0 || line.size() < 11)
        return "not an Intel HEX record";
    for (size_t i = 1; i < line.size(); i += 2) {
        int hi = hex_digit(line[i]), lo = hex_digit(line[i + 1]);
        if (hi < 0 || lo < 0)
            return "not a hex digit";
        rec->bytes.push_back(uint8_t(hi * 16 + lo));
    }
    if (rec->bytes.size() != size_t(rec->count()) + 5)
        return "length does not match";
    uint8_t sum = 0;
    for (uint8_t b : rec->bytes)
        sum = uint8_t(sum + b);
    return sum == 0 ? "" : "bad checksum";
}

// What the records so far have said.
struct HexReader {
    std::map<uint32_t, uint8_t>* bytes;
    uint32_t base = 0;  // from the last extended segment or linear record
    bool ended = false;
    int line = 0;                     // of the record being taken
    std::map<uint32_t, int> line_of;  // the line that gave each byte

    // Takes a record in: "" or why it is refused.
    std::string take(const HexRecord& rec) {
        switch (rec.type()) {
        case 0x00:
            return take_data(rec);
        case 0x01:
            ended = true;
            return "";
        case 0x02:
            if (rec.count() != 2)
                return "segment record needs 2 bytes";
            base = rec.data_word() << 4;
            return "";
        case 0x04:
            if (rec.count() != 2)
                return "linear address record needs 2 bytes";
            base = rec.data_word() << 16;
            return "";
        case 0x03:
        case 0x05:
            // A start address (CS:IP, EIP) means nothing to a chip.
            return rec.count() == 4 ? "" : "start address record needs 4 bytes";
        default:
            return "record type not supported";
        }
    }

    // A data record's bytes go to base + address, the address wrapping
    // within its 64 KiB; a byte given again must say the same ("lines 3
    // and 7: ..." when not: the line then is named by the caller as the
    // first, so the reason leaves it out).
    std::string take_data(const HexRecord& rec) {
        for (int i = 0; i < rec.count(); ++i) {
            uint32_t a = base + ((rec.address() + i) & 0xFFFF);
            auto [it, fresh] = bytes->emplace(a, rec.data()[i]);
            if (!fresh && it->second != rec.data()[i]) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "lines %d and %d: two values for address %04Xh", line_of[a], line,
                              unsigned(a));
                return buf;
            }
            line_of.emplace(a, line);
        }
        return "";
    }
};

}  // namespace

bool parse_intel_hex(const std::string& text, std::map<uint32_t, uint8_t>* bytes, std::string* error) {
    std::istringstream in(text.substr(0, text.find('\x1A')));  // a DOS end-of-file mark ends the text
    std::string line;
    HexReader reader{bytes, 0, false, 0, {}};
    for (int number = 1; std::getline(in, line); ++number) {
        trim_line_end(&line);
        if (line.empty())
            continue;
        if (reader.ended)
            return fail(error, number, "text after the end-of-file record");
        HexRecord rec;
        reader.line = number;
        std::string why = decode_record(line, &rec);
        if (why.empty())
            why = reader.take(rec);
        if (why.compare(0, 6, "lines ") == 0)
            return *error = why, false;
        if (!why.empty())
            return fail(error, number, why);
    }
    if (!reader.ended) {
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
