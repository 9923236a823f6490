// dispatch_probe DOC PAGE: drives ACLib.ImageProcess through IDispatch alone, as a script
// host does (GetIDsOfNames, then Invoke with the arguments in reverse order), with the page
// path passed in each form that script hosts use, and with the mistakes that they make.
// Each row gives the HRESULT and the result value that must come back. Exit 0 when all agree.
#include <cstdio>

#include "tests/component/com_test_support.h"

namespace {

enum class Page { Bstr, BstrByRef, VariantByRef, Integer, EmbeddedNul, None };

struct Case {
    const char* what;
    const wchar_t* method;
    Page page;
    HRESULT hr;              // of Invoke
    bool success;            // result value 0 or more (only looked at when hr is S_OK)
    HRESULT otherHr = S_OK;  // another answer that is as good, when there is one
    long value = 0;          // when not 0, the result value that must come back
};

const Case kCases[] = {
    {"start, page as VT_BSTR", L"StartMultiTiff", Page::Bstr, S_OK, true},
    {"append, page by reference (VT_BSTR | VT_BYREF)", L"AppendMultiTiff", Page::BstrByRef, S_OK, true},
    {"append, page as a variable (VT_VARIANT | VT_BYREF)", L"AppendMultiTiff", Page::VariantByRef, S_OK, true},
    {"append, names in another case", L"appendmultitiff", Page::Bstr, S_OK, true},
    {"append, a number for the page is refused", L"AppendMultiTiff", Page::Integer, S_OK, false},
    // The text before the NUL names a good page: a path cut there would take it.
    {"append, a page with a NUL inside is refused", L"AppendMultiTiff", Page::EmbeddedNul, S_OK, false, S_OK, -1},
    {"append, a missing page argument", L"AppendMultiTiff", Page::None, DISP_E_BADPARAMCOUNT, false},
    {"an unknown name", L"SaveMultiTiff", Page::Bstr, DISP_E_UNKNOWNNAME, false},
    // Restricted: its name may resolve, but a script cannot call it.
    {"entry 7 is not for scripts", L"Unused7", Page::None, DISP_E_MEMBERNOTFOUND, false, DISP_E_UNKNOWNNAME},
};
constexpr int kPagesAdded = 4;  // the rows above that add a page

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dispatch_probe DOC PAGE\n");
        return 2;
    }
    HRESULT init = CoInitialize(nullptr);
    IDispatch* object = nullptr;
    HRESULT hr = CreateImageProcess(IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) {
        std::printf("FAIL: no IDispatch (0x%08lx)\n", static_cast<unsigned long>(hr));
        return 1;
    }
    UINT count = 0;
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfoCount(&count)) || count != 1 || FAILED(object->GetTypeInfo(0, 0, &info)) || !info) {
        std::printf("FAIL: no type information\n");
        return 1;
    }
    info->Release();
    int failures = 0;
    BSTR document = Wide(argv[1]);
    for (const Case& c : kCases) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR name = const_cast<LPOLESTR>(c.method);
        HRESULT got = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
        VARIANT result;
        VariantInit(&result);
        if (SUCCEEDED(got)) {
            BSTR pageText = Wide(argv[2]);
            if (c.page == Page::EmbeddedNul) {
                const UINT length = SysStringLen(pageText);
                BSTR longer = SysAllocStringLen(nullptr, length + 5);
                for (UINT i = 0; i < length; ++i) longer[i] = pageText[i];
                const wchar_t tail[] = {L'\0', L'.', L'b', L'a', L'k'};
                for (UINT i = 0; i < 5; ++i) longer[length + i] = tail[i];
                SysFreeString(pageText);
                pageText = longer;
            }
            VARIANT inner, args[2];
            VariantInit(&inner);
            inner.vt = VT_BSTR;
            inner.bstrVal = pageText;
            VariantInit(&args[0]);
            switch (c.page) {  // arguments go last first: args[0] is the page
            case Page::Bstr:
            case Page::EmbeddedNul: args[0] = inner; break;
            case Page::BstrByRef:
                args[0].vt = VT_BSTR | VT_BYREF;
                args[0].pbstrVal = &pageText;
                break;
            case Page::VariantByRef:
                args[0].vt = VT_VARIANT | VT_BYREF;
                args[0].pvarVal = &inner;
                break;
            case Page::Integer:
                args[0].vt = VT_I4;
                args[0].lVal = 7;
                break;
            case Page::None: break;
            }
            VariantInit(&args[1]);
            args[1].vt = VT_BSTR;
            args[1].bstrVal = document;
            DISPPARAMS params = {c.page == Page::None ? &args[1] : args, nullptr, c.page == Page::None ? 1u : 2u, 0};
            UINT argError = 0;
            got = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                 &argError);
            SysFreeString(pageText);
        }
        bool success = got == S_OK && result.vt == VT_I4 && result.lVal >= 0;
        bool ok = (got == c.hr || (c.otherHr != S_OK && got == c.otherHr)) && (got != S_OK || success == c.success) &&
                  (c.value == 0 || (result.vt == VT_I4 && result.lVal == c.value));
        std::printf("%s %s: hr 0x%08lx, result %ld\n", ok ? "ok  " : "FAIL", c.what, static_cast<unsigned long>(got),
                    result.vt == VT_I4 ? static_cast<long>(result.lVal) : -999L);
        if (!ok) ++failures;
        VariantClear(&result);
    }
    SysFreeString(document);
    object->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    std::printf(failures ? "FAIL: %d cases\n" : "IDispatch as expected; the document should hold %d pages\n",
                failures ? failures : kPagesAdded);
    return failures ? 1 : 0;
}
