// Bounded formatting with the platform's wsprintf rules.
#include "text/format.h"

#include <cstdint>
#include <cstring>

namespace {

enum ConversionKind {
    CONV_UNKNOWN,
    CONV_CHAR,
    CONV_WIDE_CHAR,
    CONV_STRING,
    CONV_WIDE_STRING,
    CONV_SIGNED,
    CONV_UNSIGNED,
    CONV_HEX
};

enum {
    FLAG_LEFT = 1,    // '-'
    FLAG_PREFIX = 2,  // '#': 0x before hex digits
    FLAG_ZERO = 4,    // '0': numbers only
    FLAG_UPPER = 8,   // 'X' and 'p'
    FLAG_I64 = 16,    // "I64": a 64-bit argument
    FLAG_LONG = 32,   // 'l' or 'w': a wide character or text
    FLAG_SHORT = 64,  // 'h': a narrow one
};

struct Conversion {
    unsigned flags = 0;
    size_t width = 0;
    size_t precision = 0;
    ConversionKind kind = CONV_UNKNOWN;
};

// Counts every character of the text and stores those that fit.
struct Output {
    char* buffer;
    size_t limit;  // characters that may be stored (size - 1)
    size_t length = 0;

    void put(char c) {
        if (length < limit) buffer[length] = c;
        ++length;
    }
    void repeat(char c, size_t count) {
        for (size_t i = 0; i < count; ++i) put(c);
    }
    void append(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i) put(text[i]);
    }
};

size_t ParseNumber(const char*& p) {
    size_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000)
            value = value * 10 + static_cast<size_t>(*p - '0');  // absurd widths stay absurd, not wrapped
        ++p;
    }
    return value;
}

// Reads [-][#][0][width][.precision][l|h|w|I64|I32|I]type. For an unknown type
// `p` is left on that character, so it is copied as plain text and no argument is used.
Conversion ParseConversion(const char*& p) {
    Conversion conversion;
    if (*p == '-') {
        conversion.flags |= FLAG_LEFT;
        ++p;
    }
    if (*p == '#') {
        conversion.flags |= FLAG_PREFIX;
        ++p;
    }
    if (*p == '0') {
        conversion.flags |= FLAG_ZERO;
        ++p;
    }
    conversion.width = ParseNumber(p);
    if (*p == '.') {
        ++p;
        conversion.precision = ParseNumber(p);
    }
    if (*p == 'l' || *p == 'w') {
        conversion.flags |= FLAG_LONG;  // int and long are both 32 bits here
        ++p;
    } else if (*p == 'h') {
        conversion.flags |= FLAG_SHORT;
        ++p;
    } else if (*p == 'I') {
        if (p[1] == '6' && p[2] == '4') {
            conversion.flags |= FLAG_I64;
            p += 3;
        } else if (p[1] == '3' && p[2] == '2')
            p += 3;
        else
            ++p;  // pointer-sized: 32 bits
    }
    switch (*p) {
    case 'c': conversion.kind = (conversion.flags & FLAG_LONG) ? CONV_WIDE_CHAR : CONV_CHAR; break;
    case 'C': conversion.kind = (conversion.flags & FLAG_SHORT) ? CONV_CHAR : CONV_WIDE_CHAR; break;
    case 'S': conversion.kind = (conversion.flags & FLAG_SHORT) ? CONV_STRING : CONV_WIDE_STRING; break;
    case 'd':
    case 'i': conversion.kind = CONV_SIGNED; break;
    case 's': conversion.kind = (conversion.flags & FLAG_LONG) ? CONV_WIDE_STRING : CONV_STRING; break;
    case 'u': conversion.kind = CONV_UNSIGNED; break;
    case 'p':
        conversion.width = 8;
        conversion.flags |= FLAG_ZERO;
        // fall through
    case 'X':
        conversion.flags |= FLAG_UPPER;
        // fall through
    case 'x': conversion.kind = CONV_HEX; break;
    default: return conversion;  // unknown: p stays on the character
    }
    ++p;
    return conversion;
}

// Digits of the value, with a leading '-' for a negative signed one. Returns the count.
size_t Digits(char* out, const Conversion& conversion, int64_t value) {
    uint64_t magnitude;
    size_t n = 0;
    if (conversion.kind == CONV_SIGNED && value < 0) {
        out[n++] = '-';
        magnitude = 0 - static_cast<uint64_t>(value);
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    if (!(conversion.flags & FLAG_I64)) magnitude = static_cast<uint32_t>(magnitude);
    const char* digits = (conversion.flags & FLAG_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
    unsigned base = conversion.kind == CONV_HEX ? 16 : 10;
    char reversed[24];
    size_t r = 0;
    do {
        reversed[r++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    while (r) out[n++] = reversed[--r];
    return n;
}

void Pad(Output& out, size_t used, size_t width) {
    if (width > used) out.repeat(' ', width - used);
}

// A wide (16-bit) character in the single-byte code page: Latin-1 maps to
// itself, anything else becomes the default character '?'.
char Narrow(uint16_t unit) {
    return unit < 0x100 ? static_cast<char>(unit) : '?';
}

// The precision is the most characters taken; 0 means all.
template <typename Unit>
size_t TakenLength(const Unit* text, size_t precision) {
    size_t length = 0;
    while (text[length] && (precision == 0 || length < precision)) ++length;
    return length;
}

// `length` characters, padded to the width on the side the flags say.
void PutText(Output& out, const Conversion& conversion, const char* text, size_t length) {
    if (!(conversion.flags & FLAG_LEFT)) Pad(out, length, conversion.width);
    out.append(text, length);
    if (conversion.flags & FLAG_LEFT) Pad(out, length, conversion.width);
}

void PutWideText(Output& out, const Conversion& conversion, const uint16_t* text) {
    static const uint16_t kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!text) text = kNull;
    size_t length = TakenLength(text, conversion.precision);
    if (!(conversion.flags & FLAG_LEFT)) Pad(out, length, conversion.width);
    for (size_t i = 0; i < length; ++i) out.put(Narrow(text[i]));
    if (conversion.flags & FLAG_LEFT) Pad(out, length, conversion.width);
}

// The precision is the least number of characters, the sign counted; a zero
// flag stretches it to the width.
void PutNumber(Output& out, const Conversion& conversion, int64_t value) {
    char number[24];
    size_t length = Digits(number, conversion, value);
    bool negative = number[0] == '-';
    size_t body = conversion.precision > length ? conversion.precision : length;
    if ((conversion.flags & FLAG_ZERO) && conversion.width > body) body = conversion.width;
    bool prefix = conversion.kind == CONV_HEX && (conversion.flags & FLAG_PREFIX);
    if (!(conversion.flags & FLAG_LEFT)) Pad(out, body, conversion.width);
    if (prefix) {
        out.put('0');
        out.put((conversion.flags & FLAG_UPPER) ? 'X' : 'x');
    }
    if (negative) out.put('-');
    out.repeat('0', body - length);
    out.append(number + (negative ? 1 : 0), length - (negative ? 1 : 0));
    if (conversion.flags & FLAG_LEFT) Pad(out, body, conversion.width);
}

}  // namespace

size_t FormatTextV(char* buffer, size_t size, const char* format, va_list args) {
    char dummy = 0;
    if (!buffer || size == 0) {
        buffer = &dummy;
        size = 1;
    }
    Output out{buffer, size - 1};
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.put(*p++);
            continue;
        }
        Conversion conversion = ParseConversion(p);
        if (conversion.width > 100000) conversion.width = 100000;
        if (conversion.flags & FLAG_LEFT) conversion.flags &= ~FLAG_ZERO;
        switch (conversion.kind) {
        case CONV_UNKNOWN:
            // The field is padded, then the character itself is copied by the
            // next turn of the loop as plain text.
            if (!(conversion.flags & FLAG_LEFT)) Pad(out, conversion.precision, conversion.width);
            break;
        case CONV_WIDE_CHAR: {
            char c = Narrow(static_cast<uint16_t>(va_arg(args, int)));
            PutText(out, conversion, &c, 1);
            break;
        }
        case CONV_CHAR: {
            char c = static_cast<char>(va_arg(args, int));
            PutText(out, conversion, &c, 1);
            break;
        }
        case CONV_WIDE_STRING: PutWideText(out, conversion, va_arg(args, const uint16_t*)); break;
        case CONV_STRING: {
            const char* text = va_arg(args, const char*);
            if (!text) text = "(null)";
            PutText(out, conversion, text, TakenLength(text, conversion.precision));
            break;
        }
        default:
            PutNumber(out, conversion,
                      (conversion.flags & FLAG_I64)    ? va_arg(args, int64_t)
                      : conversion.kind == CONV_SIGNED ? static_cast<int64_t>(va_arg(args, int32_t))
                                                       : static_cast<int64_t>(va_arg(args, uint32_t)));
            break;
        }
    }
    buffer[out.length < out.limit ? out.length : out.limit] = '\0';
    return out.length;
}

size_t FormatText(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t length = FormatTextV(buffer, size, format, args);
    va_end(args);
    return length;
}

bool FormatWhole(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t length = FormatTextV(buffer, size, format, args);
    va_end(args);
    if (length < size) return true;
    if (buffer && size) buffer[0] = '\0';
    return false;
}
