// build_document DOC PAGE [PAGE...]: begins DOC with the first page and appends the others,
// the way the plug-in does through the component. Exit 0 when every call succeeded.
#include <cstdio>

#include "component/multitiff.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_document DOC PAGE [PAGE...]\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        int32_t r = i == 2 ? StartMultiTiff(argv[1], argv[i]) : AppendMultiTiff(argv[1], argv[i]);
        if (r < 0) {
            std::fprintf(stderr, "%s %s: %d\n", i == 2 ? "StartMultiTiff" : "AppendMultiTiff", argv[i], int(r));
            return 1;
        }
    }
    return 0;
}
