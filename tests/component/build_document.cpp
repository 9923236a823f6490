// build_document DOC PAGE [PAGE...]: begins DOC with the first page and appends the others,
// the way the plug-in does through the component. With --append first, every page is
// appended to the existing DOC. Exit 0 when every call succeeded; it stops at the first
// failure.
#include <cstdio>
#include <cstring>

#include "component/multitiff.h"

int main(int argc, char** argv) {
    const bool appendAll = argc > 1 && std::strcmp(argv[1], "--append") == 0;
    if (appendAll) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_document [--append] DOC PAGE [PAGE...]\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const bool start = i == 2 && !appendAll;
        int32_t r = start ? StartMultiTiff(argv[1], argv[i]) : AppendMultiTiff(argv[1], argv[i]);
        if (r < 0) {
            std::fprintf(stderr, "%s %s: %d\n", start ? "StartMultiTiff" : "AppendMultiTiff", argv[i], int(r));
            return 1;
        }
    }
    return 0;
}
