// Reading the script language: lines into tokens, C-style escapes inside
// double quotes, ${NAME} placeholders, numbers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Token {
    std::string text;                   // decoded bytes, placeholders replaced
    bool quoted = false;                // some part of it was written between quotes
    size_t equals = std::string::npos;  // position in `text` of the first unquoted '='
};

// Splits one line; a '#' outside quotes at the start of a token ends the line.
// Returns false with `error` set for an unknown placeholder, a bad escape or an
// unterminated quote.
bool Tokenize(const std::string& line, const std::map<std::string, std::string>& placeholders,
              std::vector<Token>* tokens, std::string* error);

// Decimal, or hexadecimal with 0x; a leading '-' allowed. The value must fit in
// 32 bits as signed or as unsigned; the bits are returned.
bool ParseNumber(const std::string& text, uint32_t* value);

// The text with every byte that is not printable ASCII (and '"' and '\\')
// written as a C escape, so that it stays on one line.
std::string EscapeText(const std::string& bytes);
