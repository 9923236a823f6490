// GetDlgItemInt's reading of a control's text as an unsigned number, as
// measured under Wine: the posix backend's dialog model and the unit tests'
// recording platform both read their number fields with it.
#pragma once

#include <cstdint>

// The first 29 characters of `text` (WM_GETTEXT into 30 bytes): leading white
// space, an optional sign, then decimal digits up to the first other
// character. No digits give 0, not translated. A value beyond 32 bits gives 0,
// not translated, unless it is negative: then its bound, 4294967295, is
// negated. A negative value is taken modulo 2^32 ("-1" is 4294967295).
// *translated (when given) is 1 for a number, 0 otherwise.
uint32_t DialogTextToUnsigned(const char* text, int* translated);
