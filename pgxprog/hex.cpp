// Intel HEX reading and writing (see hex.h).
#include "pgxprog/hex.h"

void HexBegin(HexReader *r, HexSink sink, void *context)
{
    r->sink = sink;
    r->context = context;
    r->base = 0;
    r->segmented = false;
    r->ended = false;
    r->stopped = false;
    r->error = kHexOk;
    r->line_number = 1;
    r->error_address = 0;
    r->length = 0;
}

static int Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static HexError Fail(HexReader *r, HexError e)
{
    r->error = e;
    return e;
}

// One complete line, its line end removed.
static HexError TakeLine(HexReader *r)
{
    unsigned n = r->length;
    while (n && (r->line[n - 1] == ' ' || r->line[n - 1] == '\t'))
        n--;
    if (n == 0)
        return kHexOk;
    if (r->ended)
        return Fail(r, kHexAfterEnd);
    if (r->line[0] != ':' || (n - 1) % 2 != 0)
        return Fail(r, kHexSyntax);

    // Decode the bytes in place: byte i from characters 1 + 2i, 2 + 2i.
    uint8_t *bytes = (uint8_t *)r->line;
    unsigned count = (n - 1) / 2;
    uint8_t sum = 0;
    for (unsigned i = 0; i < count; i++) {
        int hi = Digit(r->line[1 + 2 * i]), lo = Digit(r->line[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return Fail(r, kHexSyntax);
        bytes[i] = (uint8_t)(hi << 4 | lo);
        sum = (uint8_t)(sum + bytes[i]);
    }
    if (count < 5 || count != 5u + bytes[0]) {
        // INHX16 counts 16-bit words: twice LL data bytes, and a checksum
        // over all of them.
        if (bytes[0] && count == 5u + 2u * bytes[0] && sum == 0)
            return Fail(r, kHexWords);
        return Fail(r, kHexLength);
    }
    if (sum != 0)
        return Fail(r, kHexChecksum);

    uint8_t length = bytes[0];
    uint16_t offset = (uint16_t)(bytes[1] << 8 | bytes[2]);
    const uint8_t *data = bytes + 4;
    switch (bytes[3]) {
    case 0x00:
        for (unsigned i = 0; i < length; i++) {
            uint32_t address = r->segmented ? r->base + (uint16_t)(offset + i) : r->base + offset + i;
            HexError e = r->sink(r->context, address, data[i]);
            if (e != kHexOk) {
                r->error_address = address;
                return Fail(r, e);
            }
        }
        return kHexOk;
    case 0x01:
        if (length != 0)
            return Fail(r, kHexLength);
        r->ended = true;
        return kHexOk;
    case 0x03:
    case 0x05:
        // Start address (CS:IP, or EIP): nothing for a programmer.
        if (length != 4)
            return Fail(r, kHexLength);
        return kHexOk;
    case 0x02:
    case 0x04:
        if (length != 2)
            return Fail(r, kHexLength);
        r->segmented = bytes[3] == 0x02;
        r->base = (uint32_t)(data[0] << 8 | data[1]) << (r->segmented ? 4 : 16);
        return kHexOk;
    default:
        return Fail(r, kHexType);
    }
}

bool HexFeed(HexReader *r, const char *data, uint16_t n)
{
    for (uint16_t i = 0; i < n && r->error == kHexOk && !r->stopped; i++) {
        char c = data[i];
        if (c == 0x1A) {
            r->stopped = true;  // the line before it is taken by HexFinish
        } else if (c == '\n') {
            if (r->length && r->line[r->length - 1] == '\r')
                r->length--;
            if (TakeLine(r) != kHexOk)
                break;
            r->length = 0;
            r->line_number++;
        } else if (r->length == sizeof r->line) {
            Fail(r, kHexLength);
        } else {
            r->line[r->length++] = c;
        }
    }
    return r->error == kHexOk;
}

bool HexFinish(HexReader *r)
{
    if (r->error == kHexOk) {
        // The last line, up to the end of the file or a Ctrl-Z.
        if (r->length && r->line[r->length - 1] == '\r')
            r->length--;
        TakeLine(r);
    }
    if (r->error == kHexOk && !r->ended)
        Fail(r, kHexNoEnd);
    return r->error == kHexOk;
}

const char *HexErrorText(HexError e)
{
    switch (e) {
    case kHexOk:
        return "no error";
    case kHexSyntax:
        return "not a HEX record";
    case kHexLength:
        return "wrong record length";
    case kHexChecksum:
        return "bad checksum";
    case kHexType:
        return "unknown record type";
    case kHexWords:
        return "16-bit word records (INHX16?), not 8-bit (INHX8M)";
    case kHexOutside:
        return "data outside the device";
    case kHexValue:
        return "value too large for the cell";
    case kHexNoEnd:
        return "no end-of-file record";
    case kHexAfterEnd:
        return "a record after the end-of-file record";
    case kHexTwice:
        return "two values for one cell";
    }
    return "";
}

HexError HexFindAddress(void *search, uint32_t address, uint8_t)
{
    return address == ((HexSearch *)search)->address ? kHexTwice : kHexOk;
}

static char *PutByte(char *p, uint8_t v)
{
    p[0] = "0123456789ABCDEF"[v >> 4];
    p[1] = "0123456789ABCDEF"[v & 15];
    return p + 2;
}

uint16_t HexFormat(char *out, uint8_t type, uint16_t address, const uint8_t *data, uint8_t count)
{
    char *p = out;
    *p++ = ':';
    uint8_t head[4] = {count, (uint8_t)(address >> 8), (uint8_t)address, type};
    uint8_t sum = 0;
    for (unsigned i = 0; i < 4; i++) {
        p = PutByte(p, head[i]);
        sum = (uint8_t)(sum + head[i]);
    }
    for (unsigned i = 0; i < count; i++) {
        p = PutByte(p, data[i]);
        sum = (uint8_t)(sum + data[i]);
    }
    p = PutByte(p, (uint8_t)-sum);
    *p++ = '\r';
    *p++ = '\n';
    return (uint16_t)(p - out);
}
