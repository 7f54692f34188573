// KEYFEED: runs a DOS program with its keyboard fed from a script, and
// records what the program showed.
//
//   KEYFEED <script> <program.exe> [command tail for the program]
//
// At every key read of the program the video page (B800h:0000, 4000 bytes)
// and the cursor are saved to Snnn.BIN, then the next key of the script is
// returned. After the program ends, the same is saved to FINAL.BIN and its
// exit code and termination type to RESULT.BIN; KEYFEED ends with the
// program's exit code. These files go beside the script.
//
// Set-up tokens at the start of the script run before the program starts:
//   @MODE:hh      sets BIOS video mode hh
//   @FONT8        loads the 8x8 font (50 rows on VGA, 43 on EGA)
//   @LINES:n      writes n numbered lines through the BIOS
//   @CURSOR:hhhh  sets the cursor shape (start line high, end line low)
//   @SPEAKER      switches the PC speaker on (port 61h bits 0 and 1)
//   @ATTR:hh      sets the attribute of the cell under the cursor
//
// Script tokens, separated by white space:
//   hhhh          a key as int 16h returns it (scan code high, character low)
//   BREAK         Ctrl-Break: calls int 1Bh, then returns the key 0000
//   FAIL:hh:n     the next int 21h call of function hh fails with error n
//   SHORT         the next int 21h write (40h) takes only half its bytes
//   BREAKAT:hh    Ctrl-Break (int 1Bh) as the next int 21h call of function
//                 hh begins
//   CTRLCAT:hh    a Ctrl-C that DOS finds (int 23h) as the next int 21h call
//                 of function hh begins; the call follows if int 23h returns
//   CRIT:hh:n     the next int 21h call of function hh raises a critical
//                 error with device code n (int 24h); "fail" fails it (83)
// Directives take effect before the key that follows them. When the script
// is used up every key read gets Esc.
#include "rt/rt.h"
#include "rt/dos.h"
#include "rt/file.h"
#include "rt/ports.h"
#include "tests/common/fault_hook.h"

extern "C" {
void feeder_int16();
uint16_t feeder_exec(const char* program, void* block);
FarPtr feeder_old_int16;
uint16_t feeder_key_request();
// The int 21h fault hook (tests/common/fault_hook.S): its data block and
// its entry point.
extern volatile faulthook::Block fault_hook;
void fault_hook_entry();
}

// The next call of `function` gets `kind`.
static void arm_fault(uint8_t kind, uint8_t function, uint16_t code) {
    fault_hook.ah = function;
    fault_hook.code = code;
    fault_hook.mode = faulthook::kNext;
    fault_hook.kind = kind;
}

static char script[4096];
static uint16_t script_length;
static uint16_t script_pos;
static uint16_t shot_count;

// Shot record: the video page, then cursor column and row, cursor start and
// end line, video mode, rows - 1 from the BIOS data area, port 61h, a
// spare byte, and the size in paragraphs of the memory block of the
// current process (the program being fed; KEYFEED itself after it ended).
static uint8_t shot[4016];

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Next token of the script; its length in *len, 0 at the end.
static const char* next_token(unsigned* len) {
    while (script_pos < script_length && is_space(script[script_pos]))
        script_pos++;
    unsigned start = script_pos;
    while (script_pos < script_length && !is_space(script[script_pos]))
        script_pos++;
    *len = script_pos - start;
    return script + start;
}

static bool starts_with(const char* t, unsigned len, const char* word) {
    unsigned i = 0;
    for (; word[i]; i++)
        if (i >= len || t[i] != word[i])
            return false;
    return true;
}

static uint16_t parse_number(const char* t, unsigned len, unsigned base) {
    uint16_t v = 0;
    for (unsigned i = 0; i < len; i++) {
        int d = hex_digit(t[i]);
        if (d < 0 || (unsigned)d >= base)
            break;
        v = (uint16_t)(v * base + d);
    }
    return v;
}

static uint16_t shot_psp;

static void save_shot(const char* name) {
    far_copy_from(shot, 0xB800, 0, 4000);
    uint16_t pos, shape, ax = 0x0300;
    asm volatile("int $0x10" : "+a"(ax), "=d"(pos), "=c"(shape) : "b"((uint16_t)0) : "memory", "cc");
    shot[4000] = (uint8_t)pos;
    shot[4001] = (uint8_t)(pos >> 8);
    shot[4002] = (uint8_t)(shape >> 8);
    shot[4003] = (uint8_t)shape;
    shot[4004] = rdfs8(0x40, 0x49);
    shot[4005] = rdfs8(0x40, 0x84);
    shot[4006] = inb(0x61);
    uint16_t paragraphs = rdfs16((uint16_t)(shot_psp - 1), 3);
    shot[4008] = (uint8_t)paragraphs;
    shot[4009] = (uint8_t)(paragraphs >> 8);
    DosFile f = {0, false};
    file_create(&f, name);
    file_write(&f, shot, sizeof(shot));
    file_close(&f);
    file_status();
}

// Output files are named "<dir of the script><name>".
static char out_name[96];
static unsigned out_dir_length;

static const char* output(const char* name) {
    unsigned n = out_dir_length;
    for (unsigned i = 0; name[i] && n + 1 < sizeof(out_name); i++)
        out_name[n++] = name[i];
    out_name[n] = 0;
    return out_name;
}

static void put_number(char* p, unsigned v) {
    p[0] = (char)('0' + v / 100 % 10);
    p[1] = (char)('0' + v / 10 % 10);
    p[2] = (char)('0' + v % 10);
}

static uint16_t next_key() {
    // Files we write belong to us, not to the program being fed.
    uint16_t child = dos_get_psp();
    shot_psp = child;
    dos_set_psp(rt_psp_segment);
    static char name[] = "S000.BIN";
    put_number(name + 1, shot_count++);
    save_shot(output(name));
    dos_set_psp(child);

    for (;;) {
        unsigned len;
        const char* t = next_token(&len);
        if (len == 0)
            return 0x011B;
        if (len == 5 && starts_with(t, len, "BREAK")) {
            asm volatile("int $0x1B" : : : "memory", "cc");
            return 0;
        }
        if (starts_with(t, len, "SHORT")) {
            arm_fault(faulthook::kShortWrite, 0x40, 0);
            continue;
        }
        if (starts_with(t, len, "BREAKAT:") && len >= 10) {
            arm_fault(faulthook::kCtrlBreak, (uint8_t)parse_number(t + 8, 2, 16), 0);
            continue;
        }
        if (starts_with(t, len, "CTRLCAT:") && len >= 10) {
            arm_fault(faulthook::kCtrlC, (uint8_t)parse_number(t + 8, 2, 16), 0);
            continue;
        }
        if ((starts_with(t, len, "FAIL:") || starts_with(t, len, "CRIT:")) && len >= 8) {
            arm_fault(t[0] == 'F' ? faulthook::kFail : faulthook::kCritical, (uint8_t)parse_number(t + 5, 2, 16),
                      parse_number(t + 8, len - 8, 10));
            continue;
        }
        return parse_number(t, len, 16);
    }
}

// Called by the int 16h hook for each key read of the program. The
// feeder's own DOS calls on the way go past the fault hook.
uint16_t feeder_key_request() {
    fault_hook.pass = 1;
    uint16_t key = next_key();
    fault_hook.pass = 0;
    return key;
}

static void video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "si", "di", "memory", "cc");
}

static void teletype(char c) { video((uint16_t)(0x0E00 | (uint8_t)c), 0, 0, 0); }

// The set-up tokens at the start of the script.
static void run_setup() {
    for (;;) {
        uint16_t at = script_pos;
        unsigned len;
        const char* t = next_token(&len);
        if (len == 0 || t[0] != '@') {
            script_pos = at;
            return;
        }
        if (starts_with(t, len, "@MODE:")) {
            video(parse_number(t + 6, len - 6, 16), 0, 0, 0);
        } else if (starts_with(t, len, "@FONT8")) {
            video(0x1112, 0, 0, 0);
        } else if (starts_with(t, len, "@CURSOR:")) {
            video(0x0100, 0, parse_number(t + 8, len - 8, 16), 0);
        } else if (starts_with(t, len, "@SPEAKER")) {
            outb(0x43, 0xB6);
            outb(0x42, 0x00);
            outb(0x42, 0x08);
            outb(0x61, inb(0x61) | 3);
        } else if (starts_with(t, len, "@ATTR:")) {
            video(0x0920, parse_number(t + 6, len - 6, 16), 1, 0);
        } else if (starts_with(t, len, "@LINES:")) {
            unsigned n = parse_number(t + 7, len - 7, 10);
            for (unsigned i = 1; i <= n; i++) {
                static const char text[] = "line ";
                for (const char* p = text; *p; p++)
                    teletype(*p);
                teletype((char)('0' + i / 10 % 10));
                teletype((char)('0' + i % 10));
                teletype('\r');
                teletype('\n');
            }
        }
    }
}

struct ExecBlock {
    uint16_t environment;
    FarPtr tail;
    FarPtr fcb1;
    FarPtr fcb2;
};

static char program[80];
static uint8_t child_tail[128];
static uint8_t blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
static ExecBlock block;

// Our own tail from just after the program name on, spacing kept.
static void make_child_tail() {
    uint8_t n = rdfs8(rt_psp_segment, 0x80);
    if (n > 126)
        n = 126;
    unsigned i = 0, words = 0;
    while (i < n && words < 2) {
        while (i < n && rdfs8(rt_psp_segment, (uint16_t)(0x81 + i)) <= ' ')
            i++;
        while (i < n && rdfs8(rt_psp_segment, (uint16_t)(0x81 + i)) > ' ')
            i++;
        words++;
    }
    unsigned k = 0;
    for (; i < n; i++)
        child_tail[1 + k++] = rdfs8(rt_psp_segment, (uint16_t)(0x81 + i));
    child_tail[0] = (uint8_t)k;
    child_tail[1 + k] = '\r';
}

static void say(const char* s) {
    unsigned n = 0;
    while (s[n])
        n++;
    dos_write(1, s, (uint16_t)n);
}

int main() {
    if (rt_arg_count() < 2) {
        say("usage: KEYFEED script program [arguments]\r\n");
        return 250;
    }
    rt_arg(0, program, sizeof(program));
    DosFile f = {0, false};
    file_open(&f, program);
    script_length = file_read(&f, script, sizeof(script));
    file_close(&f);
    if (file_status()) {
        say("KEYFEED: cannot read the script\r\n");
        return 251;
    }
    for (unsigned i = 0; program[i]; i++)
        if (program[i] == '\\' || program[i] == ':')
            out_dir_length = i + 1;
    for (unsigned i = 0; i < out_dir_length && i < sizeof(out_name); i++)
        out_name[i] = program[i];
    run_setup();
    rt_arg(1, program, sizeof(program));
    make_child_tail();

    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    block.environment = 0;
    block.tail.off = (uint16_t)(uintptr_t)child_tail;
    block.tail.seg = cs;
    block.fcb1.off = block.fcb2.off = (uint16_t)(uintptr_t)blank_fcb;
    block.fcb1.seg = block.fcb2.seg = cs;

    feeder_old_int16 = dos_get_vector(0x16);
    FarPtr dos = dos_get_vector(0x21);
    fault_hook.old_off = dos.off;
    fault_hook.old_seg = dos.seg;
    dos_set_vector(0x16, rt_far_address((const void*)feeder_int16));
    dos_set_vector(0x21, rt_far_address((const void*)fault_hook_entry));
    uint16_t err = feeder_exec(program, &block);
    fault_hook.kind = faulthook::kNone;
    dos_set_vector(0x21, dos);
    dos_set_vector(0x16, feeder_old_int16);
    if (err) {
        say("KEYFEED: cannot run the program\r\n");
        return 252;
    }

    uint16_t code;
    asm volatile("int $0x21" : "=a"(code) : "a"((uint16_t)0x4D00) : "memory", "cc");
    shot_psp = rt_psp_segment;
    save_shot(output("FINAL.BIN"));
    uint8_t result[4] = {(uint8_t)code, (uint8_t)(code >> 8), (uint8_t)shot_count, (uint8_t)(shot_count >> 8)};
    file_create(&f, output("RESULT.BIN"));
    file_write(&f, result, sizeof(result));
    file_close(&f);
    return (uint8_t)code;
}
