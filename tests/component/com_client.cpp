// com_client [--append] DOC PAGE [PAGE...]: reaches the component the way the plug-in does
// (ProgID, CoCreateInstance in-process, IImageProcess entries 9 and 8), begins DOC with the
// first page and appends the others; with --append first, every page is appended to the
// existing DOC. It also checks the refusals: a VARIANT that is not VT_BSTR,
// a missing page, the document itself as the page, and a null result pointer. Exit 0 when
// every result was as expected.
#include <cstdio>
#include <string>

#include "com/image_process_interface.h"
#include "tests/component/com_test_support.h"

namespace {

// Calls one operation; returns the result value (poisoned first) and the HRESULT.
LONG Call(IImageProcess* ip, bool start, const char* doc, VARIANT page, HRESULT& hr) {
    BSTR d = Wide(doc);
    LONG result = 0x5A5A5A5A;
    hr = start ? ip->StartMultiTiff(d, page, &result) : ip->AppendMultiTiff(d, page, &result);
    SysFreeString(d);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const bool appendAll = argc > 1 && std::string(argv[1]) == "--append";
    if (appendAll) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: com_client [--append] DOC PAGE [PAGE...]\n");
        return 2;
    }
    int failures = 0;
    HRESULT init = CoInitialize(nullptr);
    IImageProcess* ip = nullptr;
    HRESULT hr = CreateImageProcess(IID_IImageProcess, reinterpret_cast<void**>(&ip));
    if (FAILED(hr) || ip == nullptr) {
        std::printf("FAIL: the component cannot be created (0x%08lx)\n", static_cast<unsigned long>(hr));
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        VARIANT page;
        VariantInit(&page);
        page.vt = VT_BSTR;
        page.bstrVal = Wide(argv[i]);
        const bool start = i == 2 && !appendAll;
        LONG r = Call(ip, start, argv[1], page, hr);
        VariantClear(&page);
        std::printf("%s %s: hr 0x%08lx result %ld\n", start ? "StartMultiTiff" : "AppendMultiTiff", argv[i],
                    static_cast<unsigned long>(hr), static_cast<long>(r));
        if (FAILED(hr) || r < 0) ++failures;
    }
    // Refusals leave the document as it is; the caller checks its pages afterwards.
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 7;
    LONG r = Call(ip, false, argv[1], number, hr);
    std::printf("AppendMultiTiff VT_I4: hr 0x%08lx result %ld\n", static_cast<unsigned long>(hr), static_cast<long>(r));
    if (FAILED(hr) || r >= 0) ++failures;

    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_BSTR;
    missing.bstrVal = Wide("Z:\\nonexistent\\page.tif");
    r = Call(ip, false, argv[1], missing, hr);
    VariantClear(&missing);
    std::printf("AppendMultiTiff missing page: hr 0x%08lx result %ld\n", static_cast<unsigned long>(hr),
                static_cast<long>(r));
    if (FAILED(hr) || r >= 0) ++failures;

    // The document itself as the page, however its path is spelled.
    const std::string doc = argv[1];
    const size_t last = doc.rfind('\\');
    const std::string spellings[] = {doc, doc.substr(0, last) + "\\." + doc.substr(last),
                                     doc.substr(0, last) + "\\" + doc.substr(last)};
    for (const std::string& spelling : spellings) {
        VARIANT itself;
        VariantInit(&itself);
        itself.vt = VT_BSTR;
        itself.bstrVal = Wide(spelling.c_str());
        r = Call(ip, false, argv[1], itself, hr);
        VariantClear(&itself);
        std::printf("AppendMultiTiff %s, the document itself: hr 0x%08lx result %ld\n", spelling.c_str(),
                    static_cast<unsigned long>(hr), static_cast<long>(r));
        if (FAILED(hr) || r >= 0) ++failures;
    }

    BSTR d = Wide(argv[1]);
    VARIANT page;
    VariantInit(&page);
    page.vt = VT_BSTR;
    page.bstrVal = Wide(argv[2]);
    hr = ip->AppendMultiTiff(d, page, nullptr);
    std::printf("AppendMultiTiff null result: hr 0x%08lx\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) ++failures;
    VariantClear(&page);
    SysFreeString(d);

    ULONG left = ip->Release();
    if (left != 0) {
        std::printf("FAIL: %lu references left after Release\n", static_cast<unsigned long>(left));
        ++failures;
    }
    if (SUCCEEDED(init)) CoUninitialize();
    std::printf(failures ? "FAIL: %d unexpected results\n" : "all results as expected\n", failures);
    return failures ? 1 : 0;
}
