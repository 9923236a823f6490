// bench-append DOCUMENT PAGE APPENDS: begins DOCUMENT with PAGE, appends PAGE
// APPENDS times through the component, and prints each append's time, so that
// scripts/bench can compare the first append with the last ones.
// Output: "append I MICROSECONDS" per append, then "pages P" as the document counts them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "component/multitiff.h"
#include "component/tiff_walk.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-append DOCUMENT PAGE APPENDS\n");
        return 2;
    }
    char* end = nullptr;
    long appends = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || appends < 1 || appends > 1000000) {
        std::fprintf(stderr, "bench-append: APPENDS must be from 1 to 1000000\n");
        return 2;
    }
    if (StartMultiTiff(argv[1], argv[2]) < 0) {
        std::fprintf(stderr, "bench-append: cannot begin %s with %s\n", argv[1], argv[2]);
        return 1;
    }
    // Times are kept and printed at the end, so that printing does not slow the appends.
    std::vector<double> micros;
    micros.reserve(size_t(appends));
    for (long i = 0; i < appends; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (AppendMultiTiff(argv[1], argv[2]) < 0) {
            std::fprintf(stderr, "bench-append: append %ld failed\n", i + 1);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    for (size_t i = 0; i < micros.size(); ++i) std::printf("append %u %.1f\n", unsigned(i + 1), micros[i]);
    std::printf("pages %d\n", int(CountTiffPages(argv[1])));
    return 0;
}
