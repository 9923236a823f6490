/*
 * Derives from a document's path and a process number the name of a spare file in the same folder,
 * keeping the name's length where it can.
 */
#include "component/spare_name.h"

#include <cstdio>

namespace {
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}
}  // namespace

// A document whose path fits the platform's limit then has a spare that fits it too.
std::string SparePath(const std::string& documentPath, uint32_t process) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08X.new", unsigned(process));
    const std::string whole(tail);
    const size_t slash = documentPath.find_last_of("\\/");
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t length = documentPath.size() - nameAt;
    constexpr size_t kShortest = 5;  // one digit and ".new"
    if (length >= kShortest) {
        // With process 0x1A2B the tail is "00001A2B.new": "longscan0001.tif" (16) keeps 4 and
        // gives "long00001A2B.new", while "a.tif" (5) keeps none and gives "B.new".
        const size_t keep = length > whole.size() ? length - whole.size() : 0;
        const std::string name = documentPath.substr(nameAt, keep) + whole.substr(whole.size() - (length - keep));
        // A spare equal to the document but for ASCII case could be the same file, so the longer
        // form is used.
        if (!SameName(name, documentPath.substr(nameAt))) return documentPath.substr(0, nameAt) + name;
    }
    return documentPath + "." + whole;
}
