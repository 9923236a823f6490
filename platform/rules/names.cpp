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

bool IsRefusedInName(unsigned char c) {
    return c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr;
}

bool NameCanBeMade(const char* path, LeadByteTest isLeadByte) {
    if (!path) return false;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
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
        if (IsRefusedInName(c)) return false;
    }
    return true;
}

namespace {
// The names that the platform keeps for its devices, in any case, alone or with
// an extension ("con", "Nul.txt", "LPT1 .log"): never an ordinary folder.
bool IsDeviceName(const char* name, size_t length) {
    size_t base = 0;
    while (base < length && name[base] != '.') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    auto is = [name](const char* device) { return SameTextIgnoringCase(name, 3, device, 3); };
    if (base == 3) return is("CON") || is("PRN") || is("AUX") || is("NUL");
    return base == 4 && (is("COM") || is("LPT")) && name[3] >= '1' && name[3] <= '9';
}

// One name between separators; `last` is the first byte of its last character.
bool PartKeptAsGiven(const char* part, size_t length, char last) {
    if (length == 0) return true;
    return last != ' ' && last != '.' && !IsDeviceName(part, length);
}
}  // namespace

// Each name between separators is judged on its own. The second byte of a
// double-byte character is never looked at: in some code pages it may be the byte
// of '|' or '\\'.
bool NameKeptAsGiven(const char* name, LeadByteTest isLeadByte) {
    if (name == nullptr) return true;
    const char* part = name;
    char last = '\0';
    const char* p = name;
    for (; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/') {
            if (!PartKeptAsGiven(part, size_t(p - part), last)) return false;
            part = p + 1;
            last = '\0';
            continue;
        }
        last = *p;
        if (IsRefusedInName(c)) return false;
        if (isLeadByte(c) && p[1] != '\0') ++p;
    }
    return PartKeptAsGiven(part, size_t(p - part), last);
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
