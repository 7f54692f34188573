// Far memory: video memory, the BIOS data area, PSPs and the buffers of
// other programs. All of it is reached only through these accessors, which
// load FS with the segment and use an FS override; DS, ES and SS are never
// changed behind the compiler's back.
#pragma once
#include <stdint.h>

struct FarPtr {
    uint16_t off;
    uint16_t seg;
};

static inline bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
static inline bool operator!=(FarPtr a, FarPtr b) { return !(a == b); }

static inline void set_fs(uint16_t seg) { asm volatile("movw %0, %%fs" : : "rm"(seg)); }

static inline uint8_t rdfs8(uint16_t seg, uint16_t off)
{
    uint8_t v;
    set_fs(seg);
    asm volatile("movb %%fs:(%1), %0" : "=q"(v) : "b"((uint32_t)off) : "memory");
    return v;
}

static inline uint16_t rdfs16(uint16_t seg, uint16_t off)
{
    uint16_t v;
    set_fs(seg);
    asm volatile("movw %%fs:(%1), %0" : "=r"(v) : "b"((uint32_t)off) : "memory");
    return v;
}

static inline void wrfs8(uint16_t seg, uint16_t off, uint8_t v)
{
    set_fs(seg);
    asm volatile("movb %0, %%fs:(%1)" : : "qi"(v), "b"((uint32_t)off) : "memory");
}

static inline void wrfs16(uint16_t seg, uint16_t off, uint16_t v)
{
    set_fs(seg);
    asm volatile("movw %0, %%fs:(%1)" : : "ri"(v), "b"((uint32_t)off) : "memory");
}

static inline FarPtr rdfs_farptr(uint16_t seg, uint16_t off)
{
    FarPtr p;
    p.off = rdfs16(seg, off);
    p.seg = rdfs16(seg, off + 2);
    return p;
}

// Copies n bytes from our data segment to seg:off with one block move.
static inline void far_copy_to(uint16_t seg, uint16_t off, const void *src, uint16_t n)
{
    uint32_t s = (uint32_t)(uintptr_t)src, d = off, c = n;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "cld\n\t"
                 "rep movsb\n\t"
                 "popw %%es"
                 : "+S"(s), "+D"(d), "+c"(c)
                 : "r"(seg)
                 : "memory");
}

// Copies n bytes from seg:off into our data segment.
static inline void far_copy_from(void *dst, uint16_t seg, uint16_t off, uint16_t n)
{
    uint32_t s = off, d = (uint32_t)(uintptr_t)dst, c = n;
    set_fs(seg);
    asm volatile("cld\n\t"
                 "rep movsb %%fs:(%%si), %%es:(%%di)"
                 : "+S"(s), "+D"(d), "+c"(c)
                 :
                 : "memory");
}
