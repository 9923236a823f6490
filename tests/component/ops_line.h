// One line of an operations list, "start<TAB>DOC<TAB>PAGE" or "append<TAB>DOC<TAB>PAGE", as
// the native and the COM players of the same lists read it.
#pragma once

#include <cstring>

// Cuts the line end off and splits the line in place at its first two tabs: `line` is then
// the operation. False when a field is missing.
inline bool SplitOperation(char* line, char** doc, char** page) {
    line[std::strcspn(line, "\r\n")] = 0;
    char* d = std::strchr(line, '\t');
    char* p = d ? std::strchr(d + 1, '\t') : nullptr;
    if (p == nullptr) return false;
    *d++ = 0;
    *p++ = 0;
    *doc = d;
    *page = p;
    return true;
}
