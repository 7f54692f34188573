#include "tests/viewer_model/random_case.h"

#include <cstdio>

namespace viewer_model_test {
namespace {

// SplitMix64: the same numbers from a seed on every host and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    uint64_t s_;
};

constexpr uint8_t kScanDel = 0x53, kScanPgUp = 0x49, kScanPgDn = 0x51;

// Cell ids: an odd multiplier is a bijection modulo 65536, and files hold
// fewer than 32,768 cells, so no two cells of one file are alike.
constexpr uint32_t kCellStep = 40503;

uint16_t cell_id(uint32_t seed, uint32_t cell) { return (uint16_t)(cell * kCellStep + seed * 977u + 1u); }

uint16_t inverse_step() {
    uint32_t x = 1;
    for (int i = 0; i < 5; i++)  // Newton's iteration doubles the valid bits
        x = x * (2u - kCellStep * x);
    return (uint16_t)x;
}

// Extended keys that are neither PgUp, PgDn nor Del: function keys, cursor
// keys, Ins, and Alt and Ctrl combinations.
const uint8_t kOtherExtended[] = {0x3B, 0x3C, 0x44, 0x47, 0x48, 0x4B, 0x4D, 0x4F, 0x50, 0x52, 0x85,
                                  0x86, 0x10, 0x1E, 0x2C, 0x1B, 0x73, 0x74, 0x76, 0x84, 0x01, 0x0F};

Key ordinary(Rng& r) {
    for (;;) {
        uint8_t c = (uint8_t)r.between(1, 255);
        if (c == 27)
            continue;  // Esc ends the run: only as the last key
        return Key{c, (uint8_t)(c < 0x80 ? r.between(0x02, 0x39) : 0)};
    }
}

Key extended(uint8_t scan) { return Key{0, scan}; }

// 1 to 6 records; about half the files end in a short record, with the
// lengths that sit on the edges of the position tests favoured.
void draw_file(Rng& r, Case& c) {
    uint32_t records = r.between(1, 6);
    uint32_t tail = 0;
    if (r.chance(50)) {
        static const uint32_t kEdges[] = {1, 2, 3, 1000, 1999, 2000, 3998, 3999};
        tail = r.chance(50) ? kEdges[r.below(8)] : r.between(1, 3999);
    }
    uint32_t size = records * (uint32_t)kScreenBytes + tail;
    c.file.resize(size);
    for (uint32_t o = 0; o < size; o++)
        c.file[o] = cell_byte(c.seed, o);
}

// Where the file lies: the default name, a name given, a directory,
// another drive; now and then the viewer is pointed at "kep.$$$".
void draw_place(Rng& r, Case& c) {
    switch (r.below(c.fault == FaultKind::kNone ? 10 : 8)) {
    case 0:
    case 1:
    case 2:
        c.dos_path = "C:\\KEP.SCN";
        break;
    case 3:
    case 4:
        c.dos_path = "C:\\SHOTS.SCN";
        c.tail = " shots.scn";
        break;
    case 5:
    case 6:
        c.dos_path = "C:\\CAP\\DAY1.SCN";
        c.tail = " CAP\\DAY1.SCN";
        break;
    case 7:
    case 8:
        c.dos_path = "D:\\SHOTS\\X.KEP";
        c.tail = "  D:\\SHOTS\\X.KEP extra";
        break;
    default:
        c.dos_path = "C:\\KEP.$$$";
        c.tail = " kep.$$$";
        c.viewing_temp = true;
        break;
    }
    c.temp_path = c.dos_path.substr(0, c.dos_path.rfind('\\') + 1) + "KEP.$$$";
}

void draw_fault(Rng& r, Case& c) {
    uint32_t size = (uint32_t)c.file.size();
    switch (c.fault) {
    case FaultKind::kNone:
        break;
    case FaultKind::kDiskSpace:
        // Room for the first copy or two at most, sometimes for none.
        c.faults.disk_space = r.chance(25) ? r.below(4000) : r.between(0, size * 2);
        break;
    case FaultKind::kRefuseDelete:
        c.faults.refuse_delete = true;
        break;
    case FaultKind::kRefuseRename:
        c.faults.refuse_rename = true;
        break;
    case FaultKind::kCaptureUndeletable:
        c.faults.capture_undeletable = true;
        break;
    case FaultKind::kOneOpenFile:
        c.faults.one_open_file = true;
        break;
    }
}

// The start key: mostly an ordinary key, now and then an extended one,
// whose scan code the key loop then reads as a character; then a run of
// keys ending in Esc.
void draw_keys(Rng& r, Case& c) {
    if (r.chance(85)) {
        c.keys.push_back(ordinary(r));
    } else {
        static const uint8_t kStart[] = {kScanPgDn, kScanPgUp, kScanDel, 0x3B, 0x48, 0x1B};
        c.keys.push_back(extended(kStart[r.below(6)]));
    }
    uint32_t count = r.between(8, 40);
    uint32_t del_weight = c.fault == FaultKind::kNone ? 20 : 35;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t p = r.below(100);
        if (p < 30)
            c.keys.push_back(extended(kScanPgDn));
        else if (p < 55)
            c.keys.push_back(extended(kScanPgUp));
        else if (p < 55 + del_weight)
            c.keys.push_back(extended(kScanDel));
        else if (r.chance(50))
            c.keys.push_back(ordinary(r));
        else
            c.keys.push_back(extended(kOtherExtended[r.below(sizeof kOtherExtended)]));
    }
    c.keys.push_back(Key{27, 0x01});
}

// Now and then an old "kep.$$$" is in the way; a read-only one keeps
// every deletion from making its copy.
void draw_old_temp(Rng& r, Case& c) {
    if (!c.viewing_temp && r.chance(20)) {
        Bytes old(r.between(1, 9000));
        for (uint32_t o = 0; o < old.size(); o++)
            old[o] = cell_byte(c.seed + 1000, o);
        c.old_temp = old;
        if (c.fault == FaultKind::kNone && r.chance(35))
            c.faults.temp_read_only = true;
    }
}

}  // namespace

const char* to_string(FaultKind k) {
    switch (k) {
    case FaultKind::kNone:
        return "none";
    case FaultKind::kDiskSpace:
        return "disk-space";
    case FaultKind::kRefuseDelete:
        return "refuse-delete";
    case FaultKind::kRefuseRename:
        return "refuse-rename";
    case FaultKind::kCaptureUndeletable:
        return "capture-undeletable";
    case FaultKind::kOneOpenFile:
        return "one-open-file";
    }
    return "?";
}

uint8_t cell_byte(uint32_t seed, uint32_t offset) {
    uint16_t id = cell_id(seed, offset / 2);
    return (uint8_t)(offset % 2 ? id >> 8 : id);
}

int64_t cell_origin(uint32_t seed, uint8_t lo, uint8_t hi, uint32_t size) {
    uint16_t id = (uint16_t)(lo | hi << 8);
    uint32_t cell = (uint16_t)((uint16_t)(id - cell_id(seed, 0)) * inverse_step());
    return cell * 2 + 1 < size ? (int64_t)cell * 2 : -1;
}

Case make_case(uint32_t seed, FaultKind fault) {
    Rng r(seed * 8u + (uint32_t)fault);
    Case c;
    c.seed = seed;
    c.fault = fault;
    // The draws take the seed's numbers in turn: their order fixes which
    // case a seed gives.
    draw_file(r, c);
    draw_place(r, c);
    draw_fault(r, c);
    draw_keys(r, c);
    draw_old_temp(r, c);
    return c;
}

std::string key_name(Key k) {
    char s[16];
    if (k.ascii == 27)
        return "Esc";
    if (k.ascii == 0) {
        switch (k.scan) {
        case kScanPgDn:
            return "PgDn";
        case kScanPgUp:
            return "PgUp";
        case kScanDel:
            return "Del";
        }
        std::snprintf(s, sizeof s, "ext:%02X", k.scan);
    } else if (k.ascii > 32 && k.ascii < 127) {
        std::snprintf(s, sizeof s, "'%c'", k.ascii);
    } else {
        std::snprintf(s, sizeof s, "chr:%02X", k.ascii);
    }
    return s;
}

std::string key_list(const std::vector<Key>& keys) {
    std::string s;
    for (size_t i = 0; i < keys.size(); i++) {
        if (i)
            s += ' ';
        s += std::to_string(i) + ":" + (i == 0 ? "start(" + key_name(keys[i]) + ")" : key_name(keys[i]));
    }
    return s;
}

std::string describe(const Case& c) {
    return "seed " + std::to_string(c.seed) + ", fault " + to_string(c.fault) +
           (c.faults.disk_space >= 0 ? " (" + std::to_string(c.faults.disk_space) + " bytes)" : "") + ", " +
           std::to_string(c.file.size()) + "-byte file " + c.dos_path + ", tail \"" + c.tail + "\"" +
           (c.old_temp ? ", an old " + std::to_string(c.old_temp->size()) + "-byte " +
                             (c.faults.temp_read_only ? "read-only " : "") + c.temp_path
                       : std::string());
}

}  // namespace viewer_model_test
