/*
 * KEPCAP: a one-segment MZ executable whose resident part comes first, so
 * that staying resident keeps only that part.
 *
 *   0                     resident code and data (objects of kepcap_res)
 *   __resident_image_end  transient code and data (everything else)
 *   ...                   transient uninitialised data
 *   __stack_top           transient stack, above everything below
 *
 * Once resident, the screen buffer and the resident stack lie from
 * __resident_image_end on, over the transient code and data, which are
 * dead by then; the program keeps its PSP and memory up to __resident_end.
 * The transient stack lies above __resident_end, so nothing the program
 * still uses on its way to staying resident is in the buffer's or the
 * resident stack's place.
 *
 * Code, data and stack share one segment (CS = DS = SS = load segment), so
 * there are no relocations. The extra allocation (minimum = maximum) covers
 * exactly the uninitialised data and the stack.
 */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 2048;
__resident_stack_size = 512;
__screen_bytes = 4000;
__header_size = 32;

SECTIONS
{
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

    /* Everything of the resident objects, their zeroed data included, so
       that it is all in the file image and in the part that stays. */
    .resident 0 : AT(__header_size)
    {
        *kepcap_res.dir*(.text .text.*)
        *kepcap_res.dir*(.rodata .rodata.*)
        *kepcap_res.dir*(.data .data.*)
        *kepcap_res.dir*(.bss .bss.* COMMON)
        . = ALIGN(16);
    }
    __resident_image_end = .;
    CaptureBuffer = __resident_image_end;
    __resident_stack_top = CaptureBuffer + __screen_bytes + __resident_stack_size;
    __resident_end = ALIGN(__resident_stack_top, 16);
    __resident_paras = 0x10 + __resident_end / 16;      /* PSP included */

    .text __resident_image_end : AT(__header_size + __resident_image_end)
    {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Global constructors are not run by our start-up: there must be none. */
    .init_array : { __ctors_start = .; KEEP(*(.init_array* .ctors*)) __ctors_end = .; }
    __image_end = .;

    .bss (NOLOAD) : ALIGN(2)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    .stack MAX(__bss_end, __resident_end) (NOLOAD) :
    {
        . += __stack_size;
        __stack_top = .;
    }

    __file_size = __header_size + __image_end;
    __extra_paras = (__stack_top + 15) / 16 - (__image_end + 15) / 16;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.dtors*) *(.fini_array*) }
}

ASSERT(SIZEOF(.resident) > 0, "the resident objects were not found (object library kepcap_res)")
ASSERT(Int05Entry < __resident_image_end && GoResident < __resident_image_end,
       "the handlers and the way to residence must be in the resident part")
ASSERT(ADDR(.stack) >= __bss_end, "the stack must not overlap the uninitialised data")
ASSERT(ADDR(.stack) >= __resident_end, "the transient stack must lie above the resident part")
ASSERT(__stack_top < 0x10000, "code, data and stack must fit one 64 KiB segment")
ASSERT(SIZEOF(.header) == __header_size, "MZ header must be 32 bytes")
ASSERT(__ctors_end == __ctors_start, "global constructors are not supported")
