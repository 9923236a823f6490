// append_timing WORKDIR PAGE [APPENDS]: builds a document of APPENDS + 1 copies of PAGE
// (1,000 by default) and compares the time of the first appends with the last ones.
// Fails when the later appends take more than 1.5 times as long, or the document is wrong.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "component/multitiff.h"
#include "component/tiff_walk.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: append_timing WORKDIR PAGE [APPENDS]\n");
        return 2;
    }
    const std::string doc = std::string(argv[1]) + "/timing.tif";
    const int appends = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int window = 31;
    if (appends < 2 * window) return 2;
    if (StartMultiTiff(doc.c_str(), argv[2]) < 0) return 1;
    std::vector<double> micros;
    for (int i = 0; i < appends; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (AppendMultiTiff(doc.c_str(), argv[2]) < 0) {
            std::fprintf(stderr, "append %d failed\n", i + 1);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // Medians of the first and the last windows, so one slow disk flush does not decide.
    auto median = [&](int from) {
        std::vector<double> w(micros.begin() + from, micros.begin() + from + window);
        std::nth_element(w.begin(), w.begin() + window / 2, w.end());
        return w[window / 2];
    };
    double first = median(0), last = median(appends - window);
    int32_t pages = CountTiffPages(doc.c_str());
    std::printf("append of page 2 (median of the first %d): %.1f us\n", window, first);
    std::printf("append of page %d (median of the last %d): %.1f us\n", appends + 1, window, last);
    std::printf("ratio %.2f, document of %d pages\n", last / first, int(pages));
    std::remove(doc.c_str());
    if (pages != appends + 1) return 1;
    return last <= 1.5 * first ? 0 : 1;
}
