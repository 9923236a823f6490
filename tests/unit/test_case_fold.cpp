/*
 * Checks a comparison of texts that ignores the case of ASCII letters, both for NUL-terminated
 * strings and for texts given with their lengths. One table runs through both overloads, which
 * must give the same answer for each pair. A second test covers texts with a NUL inside, where
 * only the counted form sees what follows.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/case_fold.h"

namespace {

struct FoldCase {
    std::string a, b;
    bool same;
};

// The neighbours of the letters differ from them by 32 too; bytes above 0x7F
// stay themselves in every locale.
TEST(CaseFold, SameTextIgnoringCase) {
    const FoldCase cases[] = {
        {"SETUP", "setup", true},
        {"Setup", "sEtUp", true},
        {"", "", true},
        {"C:\\Out\\B1", "c:\\OUT\\b1", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"@", "`", false},
        {"[", "{", false},
        {"]", "}", false},
        {"^", "~", false},
        {"\xE9", "\xC9", false},
        {"\xE9t\xE9", "\xE9T\xE9", true},
        {"Z", "z", true},
        {"A", "a", true},
    };
    for (const FoldCase& c : cases) {
        EXPECT_EQ(SameTextIgnoringCase(c.a.c_str(), c.b.c_str()), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameTextIgnoringCase(c.a.data(), c.a.size(), c.b.data(), c.b.size()), c.same) << c.a << " / " << c.b;
    }
}

TEST(CaseFold, CountedTextsCompareTheirNuls) {
    // Without the explicit 5 the constructor would stop at the inner NUL, so a and c would both
    // shrink to two letters and compare equal.
    const std::string a("ab\0cd", 5), b("AB\0CD", 5), c("AB\0CE", 5);
    EXPECT_TRUE(SameTextIgnoringCase(a.data(), a.size(), b.data(), b.size()));
    EXPECT_FALSE(SameTextIgnoringCase(a.data(), a.size(), c.data(), c.size()));
}

}  // namespace
