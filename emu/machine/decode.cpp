#include "emu/machine/decode.h"

namespace emu {

namespace {

bool is_prefix(uint8_t b) { return kRunKind[b] == 1; }

// What follows an opcode: a ModRM byte, and an immediate: '0' none, '1'
// a byte, '2' a word, 'v' of the operand size, 'p' a far pointer, 'a' an
// address of the address size, 'e' ENTER's 3 bytes, 'g' and 'f' (F6 and
// F7) a byte or an operand-size immediate for TEST only.
struct Shape {
    bool modrm;
    char imm;
};

// The one-byte opcodes, 16 a row: '.' nothing follows, 'b' a byte, 'w' a
// word, 'v', 'p', 'a', 'e' as above; upper case with a ModRM byte: 'M'
// alone, 'B' and a byte, 'V' and 'v', 'G' and 'F' for F6 and F7.
constexpr char kOneByte[] = "MMMMbv..MMMMbv.."
                            "MMMMbv..MMMMbv.."
                            "MMMMbv..MMMMbv.."
                            "MMMMbv..MMMMbv.."
                            "................"
                            "................"
                            "..MM....vVbB...."
                            "bbbbbbbbbbbbbbbb"
                            "BVBBMMMMMMMMMMMM"
                            "..........p....."
                            "aaaa....bv......"
                            "bbbbbbbbvvvvvvvv"
                            "BBw.MMBVe.w..b.."
                            "MMMMbb..MMMMMMMM"
                            "bbbbbbbbvvpb...."
                            "......GF......MM";
static_assert(sizeof kOneByte == 257, "one character per opcode");

Shape one_byte(uint8_t op) {
    switch (char c = kOneByte[op]) {
    case '.':
        return {false, '0'};
    case 'b':
        return {false, '1'};
    case 'w':
        return {false, '2'};
    case 'M':
        return {true, '0'};
    case 'B':
        return {true, '1'};
    case 'V':
        return {true, 'v'};
    case 'G':
        return {true, 'g'};
    case 'F':
        return {true, 'f'};
    default:
        return {false, c};
    }
}

Shape two_byte(uint8_t op) {
    if ((op >= 0x04 && op <= 0x0B && op != 0x0D) || op == 0x0E || (op >= 0x30 && op <= 0x37) || op == 0x77 ||
        (op >= 0xA0 && op <= 0xA2) || (op >= 0xA8 && op <= 0xAA) || (op >= 0xC8 && op <= 0xCF))
        return {false, '0'};
    if (op >= 0x80 && op <= 0x8F)
        return {false, 'v'};
    if (op == 0x0F || (op >= 0x70 && op <= 0x73) || op == 0xA4 || op == 0xAC || op == 0xBA || op == 0xC2 ||
        (op >= 0xC4 && op <= 0xC6))
        return {true, '1'};
    return {true, '0'};
}

// Bytes after a ModRM byte m: SIB and displacement.
size_t modrm_extra(const uint8_t* p, size_t avail, bool addr32) {
    uint8_t m = p[0];
    int mod = m >> 6, rm = m & 7;
    if (mod == 3)
        return 0;
    if (!addr32)
        return mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 6) ? 2 : 0;
    size_t n = 0;
    if (rm == 4) {
        n = 1;
        if (mod == 0 && avail > 1 && (p[1] & 7) == 5)
            return n + 4;
    }
    return n + (mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 5) ? 4 : 0);
}

size_t immediate(char imm, uint8_t reg, bool op32, bool addr32) {
    switch (imm) {
    case '1':
        return 1;
    case '2':
        return 2;
    case 'v':
        return op32 ? 4 : 2;
    case 'p':
        return op32 ? 6 : 4;
    case 'a':
        return addr32 ? 4 : 2;
    case 'e':
        return 3;
    case 'f':
        return reg < 2 ? (op32 ? 4 : 2) : 0;
    case 'g':
        return reg < 2 ? 1 : 0;
    default:
        return 0;
    }
}

const char* bad_one_byte(uint8_t op, uint8_t modrm, bool lock) {
    if (op == 0xFF && (modrm >> 6) == 3 && ((modrm >> 3) & 7) == 3)
        return "CALL FAR with a register operand";
    if (op == 0xFF && (modrm >> 6) == 3 && ((modrm >> 3) & 7) == 5)
        return "JMP FAR with a register operand";
    if (lock && (op == 0xA6 || op == 0xA7))
        return "LOCK CMPS";
    return nullptr;
}

}  // namespace

const uint8_t kRunKind[256] = {
    // 26h, 2Eh, 36h, 3Eh, 64h..67h, F0h, F2h, F3h are prefixes; 0Fh escapes.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,  // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 10
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // 20
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // 30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 50
    0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // C0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // D0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // E0
    1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // F0
};

Insn decode(const uint8_t* p, size_t avail) {
    Insn in;
    size_t i = 0;
    bool op32 = false, addr32 = false, lock = false;
    for (; i < avail && i < 14 && is_prefix(p[i]); i++) {
        op32 |= p[i] == 0x66;
        addr32 |= p[i] == 0x67;
        lock |= p[i] == 0xF0;
    }
    if (i >= avail)
        return in;
    bool two = p[i] == 0x0F;
    if (two && ++i >= avail)
        return in;
    uint8_t op = p[i++];
    Shape s = two ? two_byte(op) : one_byte(op);
    if (two && (op == 0x38 || op == 0x3A)) {  // three-byte opcodes
        i++;
        s = {true, op == 0x3A ? '1' : '0'};
    }
    uint8_t modrm = s.modrm && i < avail ? p[i] : 0;
    if (s.modrm && i < avail)
        i += 1 + modrm_extra(p + i, avail - i, addr32);
    in.length = i + immediate(s.imm, (modrm >> 3) & 7, op32, addr32);
    if (two && op == 0x23) {
        in.bad = "MOV to a debug register";
        in.runtime = true;
    } else if (!two) {
        in.bad = bad_one_byte(op, modrm, lock);
    }
    return in;
}

}  // namespace emu
