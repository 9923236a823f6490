/*
 * Walks the line once, copying characters into a token until a blank outside quotes ends it. The
 * line must not be NULL.
 */
#include "rules/command_line.h"

std::vector<std::string> SplitCommandLine(const char* line) {
    std::vector<std::string> tokens;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string token;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == '"') {
                    token.append(slashes / 2, '\\');
                    // Three backslashes and a quote give \" in the token; after two, the quote
                    // stays unread and the next round toggles on it.
                    if (slashes % 2) {
                        token += '"';
                        ++p;
                    }
                } else {
                    token.append(slashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    token += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                token += *p++;
            }
        }
        // Pushed even when empty, so a bare "" counts as a token.
        tokens.push_back(token);
    }
    return tokens;
}
