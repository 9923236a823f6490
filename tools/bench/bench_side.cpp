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

struct Run {
    std::string folder, page;
    ComObject kept = nullptr;  // the object that "append" goes through
};

bool Copy(Run& run, int i) {
    const std::string name = run.folder + "\\copy" + std::to_string(i) + ".tif";
    return g_platform.copyFileNoOverwrite(run.page.c_str(), name.c_str());
}

bool Tag(Run& run, int) {
    uint8_t block[kImageTagBlockSize];
    FileHandle file = g_platform.openFile(run.page.c_str(), FILE_OPEN_READ);
    if (file == nullptr) return false;
    ReadTiffTag(file, kImageTag, block, sizeof block);
    g_platform.closeFile(file);
    return true;
}

// The cycle with no apartment around it, with or without the append.
bool Cycle(Run& run, int i, bool append) {
    g_platform.comInitialize();
    ComObject object = g_platform.createImageProcess();
    const bool ok = object != nullptr && (!append || Call(object, i == 0, run.folder + "\\cycled.tif", run.page));
    if (object != nullptr) g_platform.releaseImageProcess(object);
    g_platform.comUninitialize();
    return ok;
}

bool ComCycle(Run& run, int i) {
    return Cycle(run, i, false);
}

bool Side(Run& run, int i) {
    return Cycle(run, i, true);
}

bool Create(Run&, int) {
    ComObject object = g_platform.createImageProcess();
    if (object == nullptr) return false;
    g_platform.releaseImageProcess(object);
    return true;
}

bool Append(Run& run, int i) {
    return Call(run.kept, i == 0, run.folder + "\\kept.tif", run.page);
}

bool Time(const char* name, bool (*piece)(Run&, int), Run& run, int count) {
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        if (!piece(run, i)) return false;
    std::printf("%s %.1f\n", name, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / count);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-side FOLDER PAGE COUNT\n");
        return 2;
    }
    Run run;
    run.folder = argv[1];
    run.page = argv[2];
    const int count = std::atoi(argv[3]);
    if (count < 1 || count > 100000) return 2;
    if (!Time("copy", Copy, run, count) || !Time("tag", Tag, run, count) || !Time("com-cycle", ComCycle, run, count) ||
        !Time("side", Side, run, count))
        return 1;
    // In one apartment kept open, as a host with an apartment has it.
    g_platform.comInitialize();
    run.kept = g_platform.createImageProcess();
    const bool ok = run.kept != nullptr && Time("create", Create, run, count) && Time("append", Append, run, count);
    if (run.kept != nullptr) g_platform.releaseImageProcess(run.kept);
    g_platform.comUninitialize();
    return ok ? 0 : 1;
}
