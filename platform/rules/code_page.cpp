/*
 * Tests lead-byte ranges; for 932 the bytes 0xA0 to 0xDF between them are single characters.
 */
#include "rules/code_page.h"

int IsLeadByteIn(uint32_t codePage, unsigned char byte) {
    switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return 0;
    }
}
