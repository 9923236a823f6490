// build_document DOC PAGE [PAGE...]: begins DOC with the first page and appends the others,
// the way the plug-in does through the component. With --append first, every page is
// appended to the existing DOC. Exit 0 when every call succeeded; it stops at the first
// failure. build_document --ops FILE plays a list of operations (below).
#include <cstdio>
#include <cstring>

#include "component/multitiff.h"
#include "tests/component/ops_line.h"

namespace {

// --ops FILE: one operation a line, "start<TAB>DOC<TAB>PAGE" or "append<TAB>DOC<TAB>PAGE";
// each result is printed on a line of its own.
int PlayOperations(const char* path) {
    std::FILE* ops = std::fopen(path, "r");
    if (ops == nullptr) return 2;
    char line[2048];
    while (std::fgets(line, sizeof line, ops)) {
        char* doc = nullptr;
        char* page = nullptr;
        if (!SplitOperation(line, &doc, &page)) {
            std::fclose(ops);
            return 2;
        }
        std::printf("%d\n",
                    int(std::strcmp(line, "start") == 0 ? StartMultiTiff(doc, page) : AppendMultiTiff(doc, page)));
    }
    std::fclose(ops);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--ops") == 0) return PlayOperations(argv[2]);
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
