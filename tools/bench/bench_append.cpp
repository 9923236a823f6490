// bench-append DOCUMENT PAGE APPENDS: begins DOCUMENT with PAGE, appends PAGE
// APPENDS times through the component, and prints each append's time, so that
// scripts/bench can compare the first append with the last ones.
// Output: "append I MICROSECONDS" per append, then "pages P" as the document counts them.
//
// bench-append --compare FOLDER PAGE ROUNDS: in each round, in turn, a plain copy of PAGE
// (CopyFileA in the win32 build, the C++ library's file copy natively), StartMultiTiff of
// PAGE and AppendMultiTiff of PAGE to a one-page document. The copy and the start write a
// name that is removed (untimed) before each round, as a batch writes new names; every
// call sees the same folder.
// Output: "copy|start|append MEDIAN_US" and "ratio start|append R" (the median over the copy's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#endif

#include "component/multitiff.h"
#include "component/tiff_walk.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

bool CopyPage(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
#else
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
#endif
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

int Compare(const std::string& folder, const std::string& page, long rounds) {
    const std::string copy = folder + "/copy.tif", started = folder + "/start.tif", doc = folder + "/append.tif";
    std::vector<double> copies, starts, appends;
    for (long i = 0; i < rounds; ++i) {
        std::remove(copy.c_str());
        std::remove(started.c_str());
        // The two in turn first, so that neither gains from its place in the round.
        for (int k = 0; k < 2; ++k) {
            auto t0 = Clock::now();
            if ((k == i % 2) ? !CopyPage(page, copy) : StartMultiTiff(started.c_str(), page.c_str()) < 0) return 1;
            ((k == i % 2) ? copies : starts).push_back(Since(t0));
        }
        auto t0 = Clock::now();
        // A document of one page, untimed; then the timed append of the second.
        std::remove(doc.c_str());
        if (StartMultiTiff(doc.c_str(), page.c_str()) < 0) return 1;
        t0 = Clock::now();
        if (AppendMultiTiff(doc.c_str(), page.c_str()) < 0) return 1;
        appends.push_back(Since(t0));
    }
    if (CountTiffPages(doc.c_str()) != 2) return 1;
    const double c = Median(copies), s = Median(starts), a = Median(appends);
    std::printf("copy %.1f\nstart %.1f\nappend %.1f\nratio start %.2f\nratio append %.2f\n", c, s, a, s / c, a / c);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool compare = argc == 5 && std::strcmp(argv[1], "--compare") == 0;
    if (argc != 4 && !compare) {
        std::fprintf(stderr,
                     "usage: bench-append DOCUMENT PAGE APPENDS\n"
                     "       bench-append --compare FOLDER PAGE ROUNDS\n");
        return 2;
    }
    char* end = nullptr;
    long appends = std::strtol(argv[argc - 1], &end, 10);
    if (*end != '\0' || appends < 1 || appends > 1000000) {
        std::fprintf(stderr, "bench-append: APPENDS must be from 1 to 1000000\n");
        return 2;
    }
    if (compare) {
        int r = Compare(argv[2], argv[3], appends);
        if (r != 0) std::fprintf(stderr, "bench-append: a copy, start or append of %s failed\n", argv[3]);
        return r;
    }
    if (StartMultiTiff(argv[1], argv[2]) < 0) {
        std::fprintf(stderr, "bench-append: cannot begin %s with %s\n", argv[1], argv[2]);
        return 1;
    }
    // Times are kept and printed at the end, so that printing does not slow the appends.
    std::vector<double> micros;
    micros.reserve(size_t(appends));
    for (long i = 0; i < appends; ++i) {
        auto t0 = Clock::now();
        if (AppendMultiTiff(argv[1], argv[2]) < 0) {
            std::fprintf(stderr, "bench-append: append %ld failed\n", i + 1);
            return 1;
        }
        micros.push_back(Since(t0));
    }
    for (size_t i = 0; i < micros.size(); ++i) std::printf("append %u %.1f\n", unsigned(i + 1), micros[i]);
    std::printf("pages %d\n", int(CountTiffPages(argv[1])));
    return 0;
}
