// The two keyword tables, the help-file name and the lookup.
#include "driver/keywords.h"
#include "rt/farptr.h"

// The order of the entries decides abbreviations: "G" finds GND before
// GETPIN, "C" finds the C of VCC.
// clang-format off
extern "C" const uint8_t PinTable[55] =
    "\x01" "GND" "\x02" "VCC" "\x03" "VPP" "\x04" "DATA" "\x05" "CLOCK"
    "\x06" "SDA" "\x07" "SCL" "\x5B" "GETPIN" "\x5C" "SETPIN" "\x5D" "HELPFILE";

// REMOVE's code is 63h, the letter c, which no upper-cased argument holds.
extern "C" const uint8_t CommandTable[40] =
    "\x01" "COM1" "\x02" "COM2" "\x03" "COM3" "\x04" "COM4"
    "\x05" "BYPASS" "\x06" "HIGH" "\x63" "REMOVE";
// clang-format on

extern "C" const char HelpFileName[6] = "PGX21";

// The text being looked up, copied from far memory: a near copy keeps the
// scan to a few registers, which matters on an interrupt caller's stack.
// It holds one byte more than the longer table, so any text that could
// occur fits with its NUL.
static uint8_t LookupText[56];

uint16_t LookupKeyword(const uint8_t *table, uint16_t seg, uint16_t off)
{
    // Offsets wrap within the segment, as the CPU's do.
    uint16_t n = 0;
    while ((LookupText[n] = rdfs8(seg, (uint16_t)(off + n))) != 0)
        if (++n == sizeof LookupText)
            return kNoKeyword;  // longer than any table: cannot occur
    if (n == 0)
        return kNoKeyword;

    // The first occurrence; a match cannot run past the table's NUL, since
    // the text's bytes before its own NUL are never 0.
    for (const uint8_t *p = table; *p; p++) {
        const uint8_t *t = LookupText, *q = p;
        while (*t && *q == *t) {
            q++;
            t++;
        }
        if (*t == 0)
            return p == table ? kNoKeyword : p[-1];
    }
    return kNoKeyword;
}
