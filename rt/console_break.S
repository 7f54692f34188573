/*
 * Keyboard-break hook (int 1Bh). The BIOS calls it from its keyboard
 * interrupt, in whatever program and on whatever stack: it only raises the
 * flag that the console looks at on its next key read or output.
 */
    .code16
    .text
    .globl  console_break_hook
console_break_hook:
    movb    $1, %cs:console_break_flag      /* CS = DS in our programs */
    iret
