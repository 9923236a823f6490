// bench-side FOLDER PAGE COUNT (win32 build, under Wine): where a side's time
// goes in the DLL. Times COUNT repetitions of each piece of the plug-in's work
// for one side and prints the mean of each in microseconds:
//   copy      CopyFileA of PAGE to a new name
//   com-cycle CoInitialize, CLSIDFromProgID, CoCreateInstance, Release, CoUninitialize
//   side      the cycle with one append, as the plug-in does it for every side
//   create    CLSIDFromProgID, CoCreateInstance, Release, in one apartment kept open
//   append    appends through one object kept for the whole run
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/image_process.h"

namespace {
using Clock = std::chrono::steady_clock;

IImageProcess* Create() {
    CLSID classId;
    if (FAILED(CLSIDFromProgID(L"ACLib.ImageProcess", &classId))) return nullptr;
    IImageProcess* object = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IImageProcess,
                                reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

BSTR Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, UINT(n));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), result, n);
    return result;
}

bool Call(IImageProcess* object, bool start, const std::string& document, const std::string& page) {
    BSTR doc = Wide(document);
    VARIANT pageVariant;
    VariantInit(&pageVariant);
    pageVariant.vt = VT_BSTR;
    pageVariant.bstrVal = Wide(page);
    LONG value = 0;
    HRESULT hr = start ? object->StartMultiTiff(doc, pageVariant, &value) : object->AppendMultiTiff(doc, pageVariant, &value);
    VariantClear(&pageVariant);
    SysFreeString(doc);
    return SUCCEEDED(hr) && value >= 0;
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
        if (!CopyFileA(page.c_str(), name.c_str(), TRUE)) return 1;
    }
    std::printf("copy %.1f\n", Micros(t0, count));

    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        CoInitialize(nullptr);
        IImageProcess* object = Create();
        if (object == nullptr) return 1;
        object->Release();
        CoUninitialize();
    }
    std::printf("com-cycle %.1f\n", Micros(t0, count));

    const std::string cycled = folder + "\\cycled.tif";
    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        CoInitialize(nullptr);
        IImageProcess* object = Create();
        if (object == nullptr || !Call(object, i == 0, cycled, page)) return 1;
        object->Release();
        CoUninitialize();
    }
    std::printf("side %.1f\n", Micros(t0, count));

    CoInitialize(nullptr);
    t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        IImageProcess* object = Create();
        if (object == nullptr) return 1;
        object->Release();
    }
    std::printf("create %.1f\n", Micros(t0, count));

    const std::string kept = folder + "\\kept.tif";
    IImageProcess* object = Create();
    if (object == nullptr) return 1;
    t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        if (!Call(object, i == 0, kept, page)) return 1;
    std::printf("append %.1f\n", Micros(t0, count));
    object->Release();
    CoUninitialize();
    return 0;
}
