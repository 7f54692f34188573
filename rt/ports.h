// Port I/O and the interrupt flag.
#pragma once
#include <stdint.h>

static inline uint8_t inb(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

static inline void outb(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }

static inline void cli() { asm volatile("cli" : : : "memory"); }
static inline void sti() { asm volatile("sti" : : : "memory"); }

static inline uint16_t cpu_flags()
{
    uint16_t f;
    asm volatile("pushfw\n\tpopw %0" : "=r"(f));
    return f;
}
