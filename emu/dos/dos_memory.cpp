#include "emu/dos/dos_memory.h"

#include "emu/dos/dos_errors.h"

namespace emu {

using namespace doserr;

bool Arena::valid_mcb(uint16_t mcb) const {
    uint8_t t = mem_.rb(linear(mcb, 0));
    return t == 'M' || t == 'Z';
}

void Arena::init(uint16_t first_mcb, uint16_t end_seg) {
    first_ = first_mcb;
    end_ = end_seg;
    mem_.wb(linear(first_, 0), 'Z');
    mem_.ww(linear(first_, 1), 0);
    mem_.ww(linear(first_, 3), uint16_t(end_seg - first_mcb - 1));
    mem_.fill(linear(first_, 5), 0, 11);
}

// DOS joins neighbouring free blocks while it walks the chain to allocate.
void Arena::merge_free() {
    uint16_t mcb = first_;
    while (valid_mcb(mcb)) {
        uint8_t type = mem_.rb(linear(mcb, 0));
        if (type == 'Z')
            return;
        uint16_t next = uint16_t(mcb + mem_.rw(linear(mcb, 3)) + 1);
        if (!valid_mcb(next))
            return;
        if (mem_.rw(linear(mcb, 1)) == 0 && mem_.rw(linear(next, 1)) == 0) {
            mem_.wb(linear(mcb, 0), mem_.rb(linear(next, 0)));
            mem_.ww(linear(mcb, 3), uint16_t(mem_.rw(linear(mcb, 3)) + mem_.rw(linear(next, 3)) + 1));
            continue;
        }
        mcb = next;
    }
}

// Cuts the block at `mcb` (of `size` paragraphs, chain type `type`) to
// `paras`; the rest becomes a free block behind it that inherits the type.
void Arena::split(uint16_t mcb, uint16_t paras, uint16_t size, uint8_t type) {
    uint16_t rest = uint16_t(mcb + paras + 1);
    mem_.wb(linear(rest, 0), type);
    mem_.ww(linear(rest, 1), 0);
    mem_.ww(linear(rest, 3), uint16_t(size - paras - 1));
    mem_.fill(linear(rest, 5), 0, 11);
    mem_.wb(linear(mcb, 0), 'M');
    mem_.ww(linear(mcb, 3), paras);
}

uint16_t Arena::alloc(uint16_t paras, uint16_t owner, uint16_t* largest) {
    merge_free();
    uint16_t best = 0;
    for (uint16_t mcb = first_; valid_mcb(mcb);) {
        uint8_t type = mem_.rb(linear(mcb, 0));
        uint16_t size = mem_.rw(linear(mcb, 3));
        if (mem_.rw(linear(mcb, 1)) == 0) {
            if (size >= paras) {
                if (size > paras)
                    split(mcb, paras, size, type);
                mem_.ww(linear(mcb, 1), owner);
                mem_.fill(linear(mcb, 8), 0, 8);
                return uint16_t(mcb + 1);
            }
            if (size > best)
                best = size;
        }
        if (type == 'Z')
            break;
        mcb = uint16_t(mcb + size + 1);
    }
    if (largest)
        *largest = best;
    return 0;
}

int Arena::free(uint16_t seg) {
    uint16_t mcb = uint16_t(seg - 1);
    if (!valid_mcb(mcb))
        return kInvalidBlock;
    mem_.ww(linear(mcb, 1), 0);
    return 0;
}

int Arena::resize(uint16_t seg, uint16_t paras, uint16_t* max_paras) {
    uint16_t mcb = uint16_t(seg - 1);
    if (!valid_mcb(mcb))
        return kInvalidBlock;
    uint8_t type = mem_.rb(linear(mcb, 0));
    uint16_t size = mem_.rw(linear(mcb, 3));
    uint32_t avail = size;
    uint8_t last_type = type;
    // Gather the free blocks that follow.
    for (uint16_t next = uint16_t(mcb + size + 1); last_type == 'M';) {
        if (!valid_mcb(next))
            return kArenaTrashed;
        if (mem_.rw(linear(next, 1)) != 0)
            break;
        uint16_t nsize = mem_.rw(linear(next, 3));
        avail += nsize + 1u;
        last_type = mem_.rb(linear(next, 0));
        next = uint16_t(next + nsize + 1);
    }
    if (paras > avail) {
        if (max_paras)
            *max_paras = uint16_t(avail);
        return kNoMemory;
    }
    // Take everything, then give the tail back as one free block.
    mem_.wb(linear(mcb, 0), last_type);
    mem_.ww(linear(mcb, 3), uint16_t(avail));
    if (paras < avail)
        split(mcb, paras, uint16_t(avail), last_type);
    return 0;
}

void Arena::free_owned(uint16_t owner) {
    for (uint16_t mcb = first_; valid_mcb(mcb);) {
        if (mem_.rw(linear(mcb, 1)) == owner)
            mem_.ww(linear(mcb, 1), 0);
        if (mem_.rb(linear(mcb, 0)) == 'Z')
            break;
        mcb = uint16_t(mcb + mem_.rw(linear(mcb, 3)) + 1);
    }
}

uint16_t Arena::largest_free() {
    uint16_t largest = 0;
    merge_free();
    for (uint16_t mcb = first_; valid_mcb(mcb);) {
        uint16_t size = mem_.rw(linear(mcb, 3));
        if (mem_.rw(linear(mcb, 1)) == 0 && size > largest)
            largest = size;
        if (mem_.rb(linear(mcb, 0)) == 'Z')
            break;
        mcb = uint16_t(mcb + size + 1);
    }
    return largest;
}

void Arena::set_owner(uint16_t seg, uint16_t owner) { mem_.ww(linear(seg - 1, 1), owner); }

void Arena::set_name(uint16_t seg, const std::string& name) {
    char n[8] = {};
    for (size_t i = 0; i < 8 && i < name.size(); i++)
        n[i] = name[i];
    mem_.write(linear(seg - 1, 8), n, 8);
}

std::vector<McbInfo> Arena::chain() const {
    std::vector<McbInfo> out;
    for (uint16_t mcb = first_; valid_mcb(mcb) && out.size() < 4096;) {
        McbInfo i;
        i.seg = mcb;
        i.type = char(mem_.rb(linear(mcb, 0)));
        i.owner = mem_.rw(linear(mcb, 1));
        i.size = mem_.rw(linear(mcb, 3));
        std::string n;
        for (int k = 0; k < 8; k++) {
            uint8_t c = mem_.rb(linear(mcb, uint16_t(8 + k)));
            if (!c)
                break;
            n.push_back(char(c));
        }
        i.name = i.owner ? n : "";
        out.push_back(i);
        if (i.type == 'Z')
            break;
        mcb = uint16_t(mcb + i.size + 1);
    }
    return out;
}

bool Arena::consistent() const {
    auto c = chain();
    if (c.empty() || c.back().type != 'Z')
        return false;
    return uint32_t(c.back().seg) + c.back().size + 1 == end_;
}

}  // namespace emu
