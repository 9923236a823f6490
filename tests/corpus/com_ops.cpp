// com_ops OPS: plays a list of the component's operations through COM the way the plug-in
// reaches it (ProgID, CoCreateInstance in-process, IImageProcess), one per line of OPS:
// "start<TAB>DOC<TAB>PAGE" or "append<TAB>DOC<TAB>PAGE". Prints each result, one a line, as
// "<result>" (the HRESULT's failure as "hr 0x...."). Exit 0 when every call was made.
#include <cstdio>
#include <cstring>

#include "com/image_process_interface.h"
#include "tests/component/com_test_support.h"
#include "tests/component/ops_line.h"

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
    IImageProcess* ip = nullptr;
    HRESULT hr = CreateImageProcess(IID_IImageProcess, reinterpret_cast<void**>(&ip));
    if (FAILED(hr) || ip == nullptr) {
        std::printf("the component cannot be created (0x%08lx)\n", static_cast<unsigned long>(hr));
        std::fclose(ops);
        return 1;
    }
    int status = 0;
    char line[2048];
    while (std::fgets(line, sizeof line, ops)) {
        char* doc = nullptr;
        char* page = nullptr;
        if (!SplitOperation(line, &doc, &page)) {
            std::printf("bad line: %s\n", line);
            status = 1;
            continue;
        }
        BSTR d = Wide(doc);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = Wide(page);
        LONG result = 0x5A5A5A5A;
        hr = std::strcmp(line, "start") == 0 ? ip->StartMultiTiff(d, v, &result) : ip->AppendMultiTiff(d, v, &result);
        VariantClear(&v);
        SysFreeString(d);
        if (FAILED(hr)) std::printf("hr 0x%08lx\n", static_cast<unsigned long>(hr));
        else
            std::printf("%ld\n", static_cast<long>(result));
    }
    std::fclose(ops);
    ip->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return status;
}
