// Letter case as the platform's names compare it: ASCII letters only, whatever
// the locale, so bytes above 0x7F and the punctuation next to the letters
// ('@' '[' '`' '{') never match anything but themselves.
#pragma once

#include <cstddef>

inline char FoldUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char FoldLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Two NUL-ended texts, equal but for the case of their letters.
bool SameTextIgnoringCase(const char* a, const char* b);
// Two texts of the given lengths (they may hold NULs).
bool SameTextIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength);
