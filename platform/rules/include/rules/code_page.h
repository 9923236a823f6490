// Which bytes begin a double-byte character in the ANSI code pages that a
// Windows system may use; every other code page is single-byte.
#pragma once

#include <cstdint>

int IsLeadByteIn(uint32_t codePage, unsigned char byte);
