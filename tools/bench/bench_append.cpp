// bench-append DOCUMENT PAGE APPENDS: begins DOCUMENT with PAGE, appends PAGE
// APPENDS times through the component, and prints each append's time, so that
// scripts/bench can compare the first append with the last ones. Then, in a
// folder DOCUMENT.d of its own, 31 documents begun with PAGE and 31 copies of
// PAGE, each to a new name and removed before the next (untimed), so that the
// folder stays small: an append is measured against a plain copy of the same
// page (CopyFileA in the win32 build, read and write in 1 MiB blocks natively).
// Output: "append I MICROSECONDS" per append, "pages P" as the document counts
// them, then "start I MICROSECONDS" and "copy I MICROSECONDS".
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "component/multitiff.h"
#include "component/tiff_walk.h"

namespace {
using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

#ifdef _WIN32
bool CopyPage(const char* from, const char* to) { return CopyFileA(from, to, TRUE) != 0; }
bool MakeFolder(const char* path) { return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS; }
#else
bool CopyPage(const char* from, const char* to) {
    const int in = open(from, O_RDONLY);
    if (in < 0) return false;
    const int out = open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    static std::vector<char> block(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (write(out, block.data(), size_t(got)) != got) {
            ok = false;
            break;
        }
    }
    close(in);
    return (close(out) == 0) && ok;
}
bool MakeFolder(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }
#endif

const char kSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif
}  // namespace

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
        auto t0 = Clock::now();
        if (AppendMultiTiff(argv[1], argv[2]) < 0) {
            std::fprintf(stderr, "bench-append: append %ld failed\n", i + 1);
            return 1;
        }
        micros.push_back(MicrosSince(t0));
    }
    for (size_t i = 0; i < micros.size(); ++i) std::printf("append %u %.1f\n", unsigned(i + 1), micros[i]);
    std::printf("pages %d\n", int(CountTiffPages(argv[1])));

    const std::string folder = std::string(argv[1]) + ".d";
    if (!MakeFolder(folder.c_str())) {
        std::fprintf(stderr, "bench-append: cannot make %s\n", folder.c_str());
        return 1;
    }
    const int kSingles = 31;
    for (int pass = 0; pass < 2; ++pass) {
        const char* label = pass == 0 ? "start" : "copy";
        for (int i = 0; i < kSingles; ++i) {
            const std::string name = folder + kSeparator + label + std::to_string(i) + ".tif";
            auto t0 = Clock::now();
            const bool ok = pass == 0 ? StartMultiTiff(name.c_str(), argv[2]) >= 0 : CopyPage(argv[2], name.c_str());
            const double taken = MicrosSince(t0);
            if (!ok) {
                std::fprintf(stderr, "bench-append: %s %d failed\n", label, i + 1);
                return 1;
            }
            std::remove(name.c_str());
            std::printf("%s %d %.1f\n", label, i + 1, taken);
        }
    }
    return 0;
}
