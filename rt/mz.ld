/*
 * One-segment MZ executable: the header (rt/mz_header.ld), then the image.
 * Code, data and stack share one segment (CS = DS = SS = load segment).
 */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 2048;

SECTIONS
{
    INCLUDE rt/mz_header.ld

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

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.dtors*) *(.fini_array*) }
}

ASSERT(ADDR(.stack) >= __bss_end, "the stack must not overlap the uninitialised data")
ASSERT(__ctors_end == __ctors_start, "global constructors are not supported")
