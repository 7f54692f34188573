/*
 * KEPCAP's interrupt-2Fh interface, shared by the resident entry stubs
 * (assembly) and the C++ on both sides, so plain #defines.
 *
 * AH = KEPCAP_MULTIPLEX_ID, and in AL:
 *   KEPCAP_QUERY_INSTALLED: a resident KEPCAP answers AL = KEPCAP_INSTALLED,
 *       BX = KEPCAP_SIGNATURE and ES:DI = its capture file's full path
 *       (NUL-terminated). Nothing else answers that way.
 *   KEPCAP_QUERY_REMOVE: it writes a screen still waiting, then gives back
 *       its five interrupts when all of them still lead to it and answers
 *       AX = KEPCAP_REMOVED with BX = its PSP, which the caller releases;
 *       otherwise it stays and answers AX = KEPCAP_REMOVE_REFUSED. While it
 *       is busy writing a capture it answers AX = KEPCAP_REMOVE_BUSY.
 * Any other AL comes back unchanged.
 */
#pragma once

#define KEPCAP_MULTIPLEX_ID     0xCA
#define KEPCAP_QUERY_INSTALLED  0x00
#define KEPCAP_QUERY_REMOVE     0x01
#define KEPCAP_INSTALLED        0xFF
#define KEPCAP_SIGNATURE        0x434B      /* "KC" */
#define KEPCAP_REMOVED          0
#define KEPCAP_REMOVE_REFUSED   1
#define KEPCAP_REMOVE_BUSY      2

/* What the next timer tick is asked to sound (BeepWanted). */
#define KEPCAP_BEEP_NONE        0
#define KEPCAP_BEEP_DROPPED     1           /* not a text screen, or one waits */
#define KEPCAP_BEEP_FAILED      2           /* the file could not take it */
