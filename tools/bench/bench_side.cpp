// bench-side FOLDER PAGE COUNT (win32 build, under Wine): where a side's time
// goes in the DLL. Times COUNT repetitions of each piece of the plug-in's work
// for one side and prints the mean of each in microseconds:
//   copy      CopyFileA of PAGE to a new name
//   tag       PAGE opened and its tag for IMAGES.DAT read, as the image index line does
//   com-cycle CoInitialize, CLSIDFromProgID, CoCreateInstance, Release, CoUninitialize
//   side      the cycle with one append, as the plug-in does it for every side
//   create    CLSIDFromProgID, CoCreateInstance, Release, in one apartment kept open
//   append    appends through one object kept for the whole run
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/image_index.h"
#include "output/tiff_tag_reader.h"
#include "platform/platform.h"

// The plug-in's own calls, through the win32 platform table.
namespace {
using Clock = std::chrono::steady_clock;

bool Call(ComObject object, bool start, const std::string& document, const std::string& page) {
    int32_t value = 0;
    int32_t hr = g_platform.callImageProcess(object, start ? IMAGE_START : IMAGE_APPEND, document.c_str(), page.c_str(),
                                             &value);
    return hr >= 0 && value >= 0;
}

double Micros(Clock::time_point t0, int count) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / count;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-side FOLDER PAGE COUNT\n");
        return 2;
    }
    const std::string folder = argv[1], page = argv[2];
    const int count = std::atoi(argv[3]);
    if (count < 1 || count > 100000) return 2;

    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string name = folder + "\\copy" + std::to_string(i) + ".tif";
        if (!g_platform.copyFileNoOverwrite(page.c_str(), name.c_str())) return 1;
    }
    std::printf("copy %.1f\n", Micros(t0, count));

    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        uint8_t block[kImageTagBlockSize];
        FileHandle file = g_platform.openFile(page.c_str(), FILE_OPEN_READ);
        if (file == nullptr) return 1;
        ReadTiffTag(file, kImageTag, block, sizeof block);
        g_platform.closeFile(file);
    }
    std::printf("tag %.1f\n", Micros(t0, count));

    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        g_platform.comInitialize();
        ComObject object = g_platform.createImageProcess();
        if (object == nullptr) return 1;
        g_platform.releaseImageProcess(object);
        g_platform.comUninitialize();
    }
    std::printf("com-cycle %.1f\n", Micros(t0, count));

    const std::string cycled = folder + "\\cycled.tif";
    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        g_platform.comInitialize();
        ComObject object = g_platform.createImageProcess();
        if (object == nullptr || !Call(object, i == 0, cycled, page)) return 1;
        g_platform.releaseImageProcess(object);
        g_platform.comUninitialize();
    }
    std::printf("side %.1f\n", Micros(t0, count));

    g_platform.comInitialize();
    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        ComObject object = g_platform.createImageProcess();
        if (object == nullptr) return 1;
        g_platform.releaseImageProcess(object);
    }
    std::printf("create %.1f\n", Micros(t0, count));

    const std::string kept = folder + "\\kept.tif";
    ComObject object = g_platform.createImageProcess();
    if (object == nullptr) return 1;
    t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        if (!Call(object, i == 0, kept, page)) return 1;
    std::printf("append %.1f\n", Micros(t0, count));
    g_platform.releaseImageProcess(object);
    g_platform.comUninitialize();
    return 0;
}
