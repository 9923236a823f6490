// com_ops OPS: plays a list of the component's operations through COM the way the plug-in
// reaches it (ProgID, CoCreateInstance in-process, IImageProcess), one per line of OPS:
// "start<TAB>DOC<TAB>PAGE" or "append<TAB>DOC<TAB>PAGE". Prints each result, one a line, as
// "<result>" (the HRESULT's failure as "hr 0x...."). Exit 0 when every call was made.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>

#include "com/image_process_interface.h"

namespace {

BSTR Wide(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    BSTR b = SysAllocStringLen(nullptr, UINT(n > 0 ? n - 1 : 0));
    if (b && n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, b, n);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: com_ops OPS\n");
        return 2;
    }
    std::FILE* ops = std::fopen(argv[1], "r");
    if (ops == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    HRESULT init = CoInitialize(nullptr);
    CLSID clsid;
    IImageProcess* ip = nullptr;
    HRESULT hr = CLSIDFromProgID(L"ACLib.ImageProcess", &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IImageProcess, reinterpret_cast<void**>(&ip));
    if (FAILED(hr) || ip == nullptr) {
        std::printf("the component cannot be created (0x%08lx)\n", static_cast<unsigned long>(hr));
        std::fclose(ops);
        return 1;
    }
    int status = 0;
    char line[2048];
    while (std::fgets(line, sizeof line, ops)) {
        line[std::strcspn(line, "\r\n")] = 0;
        char* doc = std::strchr(line, '\t');
        char* page = doc ? std::strchr(doc + 1, '\t') : nullptr;
        if (page == nullptr) {
            std::printf("bad line: %s\n", line);
            status = 1;
            continue;
        }
        *doc++ = 0;
        *page++ = 0;
        BSTR d = Wide(doc);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = Wide(page);
        LONG result = 0x5A5A5A5A;
        hr = std::strcmp(line, "start") == 0 ? ip->StartMultiTiff(d, v, &result) : ip->AppendMultiTiff(d, v, &result);
        VariantClear(&v);
        SysFreeString(d);
        if (FAILED(hr))
            std::printf("hr 0x%08lx\n", static_cast<unsigned long>(hr));
        else
            std::printf("%ld\n", static_cast<long>(result));
    }
    std::fclose(ops);
    ip->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return status;
}
