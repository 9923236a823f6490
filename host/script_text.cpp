/*
 * Splits a script line into tokens, parses 32-bit numbers and writes bytes in the escape notation
 * that quoted tokens accept. Tokenize walks the line with one cursor and lends it to Escape and
 * Placeholder, which append to the token's text and move the cursor past what they consumed. When
 * either fails, it has set *error and Tokenize stops at once. Nothing is kept between calls.
 */
#include "host/script_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads ${NAME} at line[*at] (which is '$'); appends the value.
bool Placeholder(const std::string& line, size_t* at, const std::map<std::string, std::string>& placeholders,
                 std::string* out, std::string* error) {
    size_t close = line.find('}', *at);
    if (close == std::string::npos) {
        *error = "unterminated ${";
        return false;
    }
    // The 2 skips "${": for "${AB}" at 0, close is 4 and the name is the 4 - 0 - 2 = 2 characters
    // from index 2. The value is appended without being scanned, so blanks, quotes or "${" inside
    // it stay plain text.
    std::string name = line.substr(*at + 2, close - *at - 2);
    auto found = placeholders.find(name);
    if (found == placeholders.end()) {
        *error = "unknown placeholder ${" + name + "}";
        return false;
    }
    *out += found->second;
    *at = close + 1;
    return true;
}

bool Escape(const std::string& line, size_t* at, std::string* out, std::string* error) {
    // line[*at] is the backslash inside quotes.
    if (*at + 1 >= line.size()) {
        *error = "backslash at the end of the line";
        return false;
    }
    char c = line[*at + 1];
    *at += 2;
    switch (c) {
    case 't': *out += '\t'; return true;
    case 'n': *out += '\n'; return true;
    case 'r': *out += '\r'; return true;
    case '0': *out += '\0'; return true;
    case '"': *out += '"'; return true;
    case '\\': *out += '\\'; return true;
    case '$': *out += '$'; return true;
    case 'x': {
        // The cursor is already past the x here. A digit missing at the line's end counts as -1,
        // like a bad one; \x4A gives 4 * 16 + 10 = 74.
        int high = *at < line.size() ? HexValue(line[*at]) : -1;
        int low = *at + 1 < line.size() ? HexValue(line[*at + 1]) : -1;
        if (high < 0 || low < 0) {
            *error = "\\x needs two hexadecimal digits";
            return false;
        }
        *out += char(high * 16 + low);
        *at += 2;
        return true;
    }
    default: *error = std::string("unknown escape \\") + c; return false;
    }
}

}  // namespace

// A blank or comment line succeeds with no tokens. After a failure, *tokens still holds those
// completed before the error.
bool Tokenize(const std::string& line, const std::map<std::string, std::string>& placeholders,
              std::vector<Token>* tokens, std::string* error) {
    tokens->clear();
    size_t at = 0;
    while (true) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        // Only a # where a token would start opens a comment; a#b is one token.
        if (at >= line.size() || line[at] == '#') return true;
        Token token;
        // Quotes may open and close in mid-token: a"b c"d gives the single token ab cd, and ""
        // gives an empty token marked quoted.
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            char c = line[at];
            if (c == '"') {
                token.quoted = true;
                ++at;
                while (true) {
                    if (at >= line.size()) {
                        *error = "unterminated quote";
                        return false;
                    }
                    if (line[at] == '"') {
                        ++at;
                        break;
                    }
                    if (line[at] == '\\') {
                        if (!Escape(line, &at, &token.text, error)) return false;
                    } else if (line[at] == '$' && at + 1 < line.size() && line[at + 1] == '{') {
                        if (!Placeholder(line, &at, placeholders, &token.text, error)) return false;
                    } else {
                        token.text += line[at++];
                    }
                }
            } else if (c == '$' && at + 1 < line.size() && line[at + 1] == '{') {
                if (!Placeholder(line, &at, placeholders, &token.text, error)) return false;
            } else {
                // This is an index into the expanded text, not the line. Only the first = written
                // outside quotes counts, not one that came from a placeholder.
                if (c == '=' && token.equals == std::string::npos) token.equals = token.text.size();
                token.text += c;
                ++at;
            }
        }
        tokens->push_back(token);
    }
}

// Accepts -0x80000000 to 0xFFFFFFFF, negatives wrapping to two's complement: -1 becomes
// 0xFFFFFFFF. Base 0 also takes 0x for hexadecimal and a leading 0 for octal, so 010 is 8.
bool ParseNumber(const std::string& text, uint32_t* value) {
    if (text.empty()) return false;
    const char* start = text.c_str();
    bool negative = *start == '-';
    const char* digits = negative ? start + 1 : start;
    // strtoull would itself skip blanks and take a sign, so "- 5" and "--5" have to be turned away
    // here.
    if (!isdigit(static_cast<unsigned char>(*digits))) return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = strtoull(digits, &end, 0);
    if (errno != 0 || *end != '\0') return false;
    if (negative) {
        if (magnitude > 0x80000000ull) return false;
        *value = uint32_t(0u - uint32_t(magnitude));
    } else {
        if (magnitude > 0xFFFFFFFFull) return false;
        *value = uint32_t(magnitude);
    }
    return true;
}

std::string EscapeText(const std::string& bytes) {
    std::string out;
    // Unsigned, so that byte 0xE9 prints as \xE9 and is not sign-extended.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}
