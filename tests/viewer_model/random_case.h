// One randomized viewer run, made from a seed alone: the capture file, its
// name and place, the keys, and the one DOS fault the run is made under.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/viewer_model/viewer_model.h"

namespace viewer_model_test {

enum class FaultKind {
    kNone,
    kDiskSpace,           // writes may add only a few bytes more in all
    kRefuseDelete,        // no erase succeeds
    kRefuseRename,        // no rename succeeds
    kCaptureUndeletable,  // the capture file alone cannot be erased
    kOneOpenFile,         // "kep.$$$" cannot be opened beside the source
};
const char* to_string(FaultKind k);

struct Case {
    uint32_t seed = 0;
    FaultKind fault = FaultKind::kNone;
    ModelFaults faults;
    Bytes file;
    std::string dos_path;   // where the capture file lies ("D:\SHOTS\X.KEP")
    std::string tail;       // the command tail that names it ("" for kep.scn)
    std::string temp_path;  // where "kep.$$$" goes: beside the capture file
    bool viewing_temp = false;
    std::optional<Bytes> old_temp;  // an old "kep.$$$" beside the capture file
    std::vector<Key> keys;          // the start key first, Esc last
};

Case make_case(uint32_t seed, FaultKind fault = FaultKind::kNone);

// Byte o of a generated capture file. Every cell (two bytes from an even
// offset) of one seed's file is different, so a screen tells which file
// bytes it shows.
uint8_t cell_byte(uint32_t seed, uint32_t offset);
// The file offset of the cell whose two bytes are lo, hi, or -1 if no
// cell of a file of `size` bytes looks like that.
int64_t cell_origin(uint32_t seed, uint8_t lo, uint8_t hi, uint32_t size);

std::string key_name(Key k);
// The keys with their step numbers: "0:start(' ') 1:PgDn 2:Del ...".
std::string key_list(const std::vector<Key>& keys);
// The case in one line: seed, fault, file size, name.
std::string describe(const Case& c);

}  // namespace viewer_model_test
