/*
 * Compares two texts byte by byte through FoldUpper, stopping at the first difference.
 */
#include "text/case_fold.h"

bool SameTextIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (FoldUpper(*a) != FoldUpper(*b)) return false;
        // b ends here too, or the folds would have differed.
        if (*a == '\0') return true;
    }
}

bool SameTextIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i)
        if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
    return true;
}
