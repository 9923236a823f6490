// bench-copy PAGE FOLDER1 FOLDER2 COUNT (win32 build, under Wine): the double
// copy that a batch's bytes are measured against. Copies PAGE COUNT times into
// each folder, under the names the plug-in gives its sides (10000001.TIF, ...),
// with the plug-in's own copy call (CopyFileA, never overwriting), so that both
// folders fill as the batch folder does. FOLDER2 may be FOLDER1: both copies then
// go into one folder, as the plug-in's copy and page do, the second under
// 20000001.TIF, .... Prints "side I MICROS1 MICROS2" per side: the first copy
// and the second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {
using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench-copy PAGE FOLDER1 FOLDER2 COUNT\n");
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[4], &end, 10);
    if (*end != '\0' || count < 1 || count > 1000000) {
        std::fprintf(stderr, "bench-copy: COUNT must be from 1 to 1000000\n");
        return 2;
    }
    const char* folders[2] = {argv[2], argv[3]};
    const long firsts[2] = {10000001L, std::string(argv[2]) == argv[3] ? 20000001L : 10000001L};
    std::vector<double> micros;
    micros.reserve(size_t(2 * count));
    char name[16];
    for (long i = 0; i < count; ++i) {
        for (int k = 0; k < 2; ++k) {
            std::snprintf(name, sizeof name, "%08ld.TIF", firsts[k] + i);
            const std::string destination = std::string(folders[k]) + "\\" + name;
            auto t0 = Clock::now();
            if (!g_platform.copyFileNoOverwrite(argv[1], destination.c_str())) {
                std::fprintf(stderr, "bench-copy: copy to %s failed\n", destination.c_str());
                return 1;
            }
            micros.push_back(MicrosSince(t0));
        }
    }
    for (long i = 0; i < count; ++i) std::printf("side %ld %.1f %.1f\n", i + 1, micros[2 * i], micros[2 * i + 1]);
    return 0;
}
