/*
 * One-segment MZ executable: the header is written here, the image follows
 * it. Code, data and stack share one segment (CS = DS = SS = load segment),
 * so there are no relocations. The extra allocation (minimum = maximum)
 * covers exactly the uninitialised data and the stack.
 */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 2048;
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

    .text 0 : AT(__header_size)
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
    /* Placed explicitly: ld would otherwise start it after the last
       loaded section, on top of .bss. */
    .stack __bss_end (NOLOAD) :
    {
        . += __stack_size;
        __stack_top = .;
    }

    __file_size = __header_size + __image_end;
    __extra_paras = (__stack_top + 15) / 16 - (__image_end + 15) / 16;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.dtors*) *(.fini_array*) }
}

ASSERT(ADDR(.stack) >= __bss_end, "the stack must not overlap the uninitialised data")
ASSERT(__stack_top < 0x10000, "code, data and stack must fit one 64 KiB segment")
ASSERT(SIZEOF(.header) == __header_size, "MZ header must be 32 bytes")
ASSERT(__ctors_end == __ctors_start, "global constructors are not supported")
