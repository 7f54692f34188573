/*
 * The MZ header of our one-segment executables, INCLUDEd inside SECTIONS
 * by rt/mz.ld and capture/kepcap.ld. Code, data and stack share one
 * segment (CS = DS = SS = load segment), so there are no relocations, and
 * the extra allocation (minimum = maximum) covers exactly the
 * uninitialised data and the stack.
 *
 * The including script places the image from address 0 and defines
 *   _start        the entry point
 *   __image_end   the end of what the file holds (code and data)
 *   __stack_top   the end of the stack, above everything else
 * and this file writes the header from them.
 */
__header_size = 32;

/* The header lives at file offset 0; its addresses are never used. */
.header 0xF0000 : AT(0)
{
    SHORT(0x5A4D)                           /* "MZ" */
    SHORT(__file_size % 512)                /* bytes in the last page */
    SHORT((__file_size + 511) / 512)        /* pages in the file */
    SHORT(0)                                /* relocations */
    SHORT(__header_size / 16)               /* header paragraphs */
    SHORT(__extra_paras)                    /* minimum extra paragraphs */
    SHORT(__extra_paras)                    /* maximum extra paragraphs */
    SHORT(0)                                /* SS, relative */
    SHORT(__stack_top)                      /* SP */
    SHORT(0)                                /* checksum */
    SHORT(_start)                           /* IP */
    SHORT(0)                                /* CS, relative */
    SHORT(0x1C)                             /* relocation table offset */
    SHORT(0)                                /* overlay number */
    LONG(0)                                 /* pad to 32 bytes */
}

__file_size = __header_size + __image_end;
__extra_paras = (__stack_top + 15) / 16 - (__image_end + 15) / 16;

ASSERT(SIZEOF(.header) == __header_size, "MZ header must be 32 bytes")
ASSERT(__stack_top < 0x10000, "code, data and stack must fit one 64 KiB segment")
