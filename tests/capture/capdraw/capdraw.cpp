// CAPDRAW: a test program that draws known screens and raises the
// print-screen interrupt, driven by the words of its command tail, in
// order:
//
//   Mhh   set BIOS video mode hh (hex)
//   Fn    text rows: F8 loads the 8 x 8 font (43 or 50 rows)
//   An    show display page n
//   Dn    draw test screen n (tests/capture/pattern.h) on the page on
//         display, in the mode's text memory (B000h in mode 7)
//   P     PrtSc: interrupt 05h
//   Z     DOS idle: interrupt 28h
//   I+ I- raise or lower DOS's InDOS flag by one, C+ C- the critical-error
//         flag, as if DOS were inside a call
//   Wn    wait n timer ticks, interrupts enabled
//   K     read a key through interrupt 16h (KEYFEED arms its faults there)
//   R     read a key through DOS (function 08h): waits inside a DOS call
//   Bn    BREAK n (0 off, 1 on): whether DOS looks for Ctrl-C at every call
//   Sname write the size of file `name` in decimal and CR LF to standard
//         output, or "none" when it cannot be opened
//   Jhh   show scan code hh to the keyboard intercept (interrupt 15h,
//         function 4Fh, carry set) as the BIOS does, and write "kept" or
//         "taken" (carry clear) and CR LF to standard output
//   Xhh   swap interrupt vectors hh and 66h: another program takes hh over
//         (for vector 05h: nothing else calls it meanwhile); X again
//         gives it back
//
// Ends with exit code 0, or 1 after a word it does not know.
#include "rt/dos.h"
#include "rt/file.h"
#include "rt/rt.h"
#include "rt/tsr.h"
#include "tests/capture/pattern.h"

static char word[32];

static unsigned number(const char* s, unsigned base) {
    unsigned v = 0;
    for (; *s; s++) {
        unsigned d = *s >= '0' && *s <= '9'   ? (unsigned)(*s - '0')
                     : *s >= 'A' && *s <= 'F' ? (unsigned)(*s - 'A' + 10)
                     : *s >= 'a' && *s <= 'f' ? (unsigned)(*s - 'a' + 10)
                                              : 99;
        if (d >= base)
            break;
        v = v * base + d;
    }
    return v;
}

static void video(uint16_t ax, uint16_t bx = 0) {
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
}

static void draw(unsigned n) {
    uint16_t seg = rdfs8(0x40, 0x49) == 7 ? 0xB000 : 0xB800;
    uint16_t off = rdfs16(0x40, 0x4E);
    for (unsigned i = 0; i < 4000; i++)
        wrfs8(seg, (uint16_t)(off + i), capture_pattern_byte(n, i));
}

static void wait_ticks(unsigned n) {
    asm volatile("sti");
    for (unsigned i = 0; i < n; i++) {
        uint16_t t = rdfs16(0x40, 0x6C);
        while (rdfs16(0x40, 0x6C) == t) {
        }
    }
}

static void read_key() {
    uint16_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
}

static void dos_read_key() {
    uint16_t ax = 0x0800;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}

static void set_break(uint8_t on) {
    uint16_t ax = 0x3301;
    asm volatile("int $0x21" : "+a"(ax) : "d"((uint16_t)on) : "memory", "cc");
}

static void print_size(const char* name) {
    DosFile f = {0, false};
    file_open(&f, name);
    int32_t size = file_size(&f);
    file_close(&f);
    char text[16], *p = text + sizeof text;
    *--p = '\n';
    *--p = '\r';
    if (file_status()) {
        for (const char* w = "enon"; *w; w++)
            *--p = *w;
    } else {
        do {
            *--p = (char)('0' + size % 10);
            size /= 10;
        } while (size);
    }
    dos_write(1, p, (uint16_t)(text + sizeof text - p));
}

static void intercept(uint8_t scan) {
    uint16_t ax = (uint16_t)(0x4F00 | scan);
    uint8_t cf;
    asm volatile("stc\n\t"
                 "int $0x15\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(cf)
                 :
                 : "memory", "cc");
    dos_write(1, cf ? "kept\r\n" : "taken\r\n", cf ? 6 : 7);
}

static void swap_vectors(uint8_t a, uint8_t b) {
    FarPtr va = dos_get_vector(a), vb = dos_get_vector(b);
    dos_set_vector(a, vb);
    dos_set_vector(b, va);
}

static void bump(FarPtr flag, int by) { wrfs8(flag.seg, flag.off, (uint8_t)(rdfs8(flag.seg, flag.off) + by)); }

int main() {
    FarPtr indos = dos_indos_address();
    FarPtr crit = indos;
    crit.off--;
    for (unsigned i = 0, n = rt_arg_count(); i < n; i++) {
        rt_arg(i, word, sizeof word);
        char c = word[0];
        if (c == 'M')
            video((uint16_t)number(word + 1, 16));
        else if (c == 'F')
            video(0x1112);
        else if (c == 'A')
            video((uint16_t)(0x0500 | number(word + 1, 10)));
        else if (c == 'D')
            draw(number(word + 1, 10));
        else if (c == 'P')
            asm volatile("pushal\n\tint $0x05\n\tpopal" : : : "memory", "cc");
        else if (c == 'Z')
            asm volatile("pushal\n\tint $0x28\n\tpopal" : : : "memory", "cc");
        else if (c == 'I' || c == 'C')
            bump(c == 'I' ? indos : crit, word[1] == '-' ? -1 : 1);
        else if (c == 'W')
            wait_ticks(number(word + 1, 10));
        else if (c == 'K')
            read_key();
        else if (c == 'R')
            dos_read_key();
        else if (c == 'B')
            set_break((uint8_t)number(word + 1, 10));
        else if (c == 'S')
            print_size(word + 1);
        else if (c == 'J')
            intercept((uint8_t)number(word + 1, 16));
        else if (c == 'X')
            swap_vectors((uint8_t)number(word + 1, 16), 0x66);
        else
            return 1;
    }
    return 0;
}
