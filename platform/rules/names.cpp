/*
 * Applies the platform's name rules to plain strings, without touching a disk. The lead-byte test
 * is passed in by the caller, and pattern letters are compared through FoldLower.
 */
#include "rules/names.h"

#include <cstring>

#include "text/case_fold.h"

void DropTrailingDotsAndBlanks(std::string* path, char separator) {
    const size_t start = path->rfind(separator) + 1;  // npos + 1 is 0
    size_t end = path->size();
    // Also returns for a path ending in the separator, where no last name is left to trim.
    if (path->find_first_not_of('.', start) == std::string::npos) return;
    while (end > start && ((*path)[end - 1] == '.' || (*path)[end - 1] == ' ')) --end;
    if (end > start) path->resize(end);
}

bool NameCanBeMade(const char* path, LeadByteTest isLeadByte) {
    if (!path) return false;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        // Skips the second byte, which may look like a separator; a lead byte just before the NUL
        // is taken alone.
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
        else if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isLeadByte(c) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return false;
    }
    return true;
}

bool NameMatchesPattern(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || FoldLower(*pattern) == FoldLower(*name)) {
            ++pattern;
            ++name;
        } else if (star) {
            // Lets the last '*' take one more character and tries again: "*ab" on "aab" fails at
            // the second 'a', then matches from there.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*' || (*pattern == '.' && pattern[1] == '*')) pattern += (*pattern == '*') ? 1 : 2;
    // Any leftover '*' or ".*" has been skipped, so "a*.*" matches "a".
    return *pattern == '\0';
}
