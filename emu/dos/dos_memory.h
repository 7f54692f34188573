// DOS's memory arena: a chain of memory control blocks ('M' ... 'Z') from a
// low segment up to the end of conventional memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/machine/memory.h"

namespace emu {

struct McbInfo {
    uint16_t seg;      // the MCB's own segment (the block starts one paragraph later)
    char type;         // 'M' or 'Z'
    uint16_t owner;    // 0 = free
    uint16_t size;     // paragraphs
    std::string name;  // owner name for program blocks
};

class Arena {
public:
    explicit Arena(Memory& mem) : mem_(mem) {}

    // One free block from first_mcb to end_seg (exclusive).
    void init(uint16_t first_mcb, uint16_t end_seg);
    uint16_t first_mcb() const { return first_; }

    // First fit. Returns the block's segment, or 0 with the largest free
    // block size in *largest.
    uint16_t alloc(uint16_t paras, uint16_t owner, uint16_t* largest);
    // DOS error code or 0.
    int free(uint16_t seg);
    int resize(uint16_t seg, uint16_t paras, uint16_t* max_paras);
    void free_owned(uint16_t owner);
    uint16_t largest_free();
    void set_owner(uint16_t seg, uint16_t owner);
    void set_name(uint16_t seg, const std::string& name);
    uint16_t size_of(uint16_t seg) const { return mem_.rw(linear(seg - 1, 3)); }

    std::vector<McbInfo> chain() const;
    bool consistent() const;

private:
    bool valid_mcb(uint16_t mcb) const;
    void merge_free();
    void split(uint16_t mcb, uint16_t paras, uint16_t size, uint8_t type);
    Memory& mem_;
    uint16_t first_ = 0;
    uint16_t end_ = 0;
};

}  // namespace emu
