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
 * The MZ header (rt/mz_header.ld) comes before it all in the file. The
 * screen buffer's size, __screen_bytes, is video::kScreenBytes (rt/pc.h),
 * which capture/res_entry.S hands over.
 */
OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 2048;
__resident_stack_size = 512;

SECTIONS
{
    INCLUDE rt/mz_header.ld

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

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.dtors*) *(.fini_array*) }
}

ASSERT(SIZEOF(.resident) > 0, "the resident objects were not found (object library kepcap_res)")
ASSERT(Int05Entry < __resident_image_end && GoResident < __resident_image_end,
       "the handlers and the way to residence must be in the resident part")
ASSERT(ADDR(.stack) >= __bss_end, "the stack must not overlap the uninitialised data")
ASSERT(ADDR(.stack) >= __resident_end, "the transient stack must lie above the resident part")
ASSERT(__ctors_end == __ctors_start, "global constructors are not supported")
