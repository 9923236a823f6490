/*
 * Reads a bounded, signed decimal prefix as 32 bits, setting `translated` only once a number is
 * accepted.
 */
#include "rules/dialog_number.h"

#include <cstring>

namespace {
constexpr size_t kTextRead = 29;
}

uint32_t DialogTextToUnsigned(const char* text, int* translated) {
    if (translated) *translated = 0;
    if (!text) return 0;
    const char* end = text + strnlen(text, kTextRead);
    const char* p = text;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9') return 0;
    uint64_t value = 0;
    bool overflow = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            // Held at the bound so that however many digits follow, the next multiplication fits
            // 64 bits.
            value = 0xFFFFFFFFull;
        }
    }
    if (overflow && !negative) return 0;
    if (translated) *translated = 1;
    const uint32_t magnitude = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps: "-4294967296" is held at 4294967295 and gives 1.
    return negative ? 0u - magnitude : magnitude;
}
