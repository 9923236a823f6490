// page-check: for each page file given, whether the component would keep it as the first
// page of a document, as a later page of a little-endian document and as a later page of a
// big-endian one; where not, the check that refuses it and the tag; and what the component
// leaves out of it. It writes nothing.
//
// Exit 0: every page is kept all three ways; 1: a page is refused at least one way;
// 2: no page was given.
#include <cstdio>

#include "tools/page-check/page_report.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page-check PAGE...\n");
        return 2;
    }
    bool kept = true;
    for (int i = 1; i < argc; ++i) kept = ReportPage(argv[i], stdout) && kept;
    std::fflush(stdout);
    return kept ? 0 : 1;
}
