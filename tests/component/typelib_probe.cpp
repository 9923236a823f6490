// typelib_probe: reads the registered type library of ACLib.ImageProcess back and checks that
// its IImageProcess matches the table of operations the plug-in calls directly (the entry of
// each method, its parameters and their types), and that the dispatch names resolve.
// Exit 0 when every row of the table agrees.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include "com/image_process_interface.h"

namespace {

// {759EB20A-753D-4C7D-BD5B-318E191BD2EE}
const GUID kLibId = {0x759EB20A, 0x753D, 0x4C7D, {0xBD, 0x5B, 0x31, 0x8E, 0x19, 0x1B, 0xD2, 0xEE}};

struct Expected {
    const wchar_t* name;
    int entry;  // index in the table of operations
    int params;
    VARTYPE types[3];  // the parameters' automation types
};
const Expected kMethods[] = {
    {L"Unused7", 7, 0, {}},
    {L"AppendMultiTiff", 8, 3, {VT_BSTR, VT_VARIANT, VT_PTR}},
    {L"StartMultiTiff", 9, 3, {VT_BSTR, VT_VARIANT, VT_PTR}},
};

int failures = 0;
void Fail(const char* what, const wchar_t* name) {
    std::printf("FAIL: %s (%ls)\n", what, name);
    ++failures;
}

void CheckMethod(ITypeInfo* info, const Expected& e) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(e.name)};
    MEMBERID id = MEMBERID_NIL;
    if (FAILED(info->GetIDsOfNames(names, 1, &id))) return Fail("no such method", e.name);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    bool found = false;
    for (WORD i = 0; attr && i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f))) continue;
        if (f->memid == id) {
            found = true;
            std::printf("%ls: memid %ld, entry %d, %d parameters\n", e.name, long(f->memid),
                        int(f->oVft / sizeof(void*)), int(f->cParams));
            if (f->oVft != e.entry * int(sizeof(void*))) Fail("wrong table entry", e.name);
            if (f->callconv != CC_STDCALL) Fail("not stdcall", e.name);
            if (f->elemdescFunc.tdesc.vt != VT_HRESULT) Fail("does not return an HRESULT", e.name);
            if (f->cParams != e.params) {
                Fail("wrong parameter count", e.name);
            } else {
                for (int p = 0; p < e.params; ++p)
                    if (f->lprgelemdescParam[p].tdesc.vt != e.types[p]) Fail("wrong parameter type", e.name);
                if (e.params == 3 && f->lprgelemdescParam[2].tdesc.lptdesc->vt != VT_I4)
                    Fail("result is not a 32-bit integer", e.name);
            }
        }
        info->ReleaseFuncDesc(f);
    }
    if (attr) info->ReleaseTypeAttr(attr);
    if (!found) Fail("method not in the interface", e.name);
}

}  // namespace

int main() {
    HRESULT init = CoInitialize(nullptr);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadRegTypeLib(kLibId, 1, 0, LOCALE_NEUTRAL, &lib);
    if (FAILED(hr)) {
        std::printf("FAIL: the type library is not registered (0x%08lx)\n", static_cast<unsigned long>(hr));
        return 1;
    }
    ITypeInfo* info = nullptr;
    hr = lib->GetTypeInfoOfGuid(IID_IImageProcess, &info);
    if (FAILED(hr)) {
        std::printf("FAIL: no IImageProcess in the type library (0x%08lx)\n", static_cast<unsigned long>(hr));
        return 1;
    }
    // A dual interface is found as its dispatch side; the table lies in its interface side.
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    if (attr->typekind == TKIND_DISPATCH) {
        HREFTYPE ref;
        ITypeInfo* vtable = nullptr;
        if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &vtable))) {
            info->ReleaseTypeAttr(attr);
            info->Release();
            info = vtable;
            info->GetTypeAttr(&attr);
        }
    }
    if (attr->typekind != TKIND_INTERFACE || !(attr->wTypeFlags & TYPEFLAG_FDUAL)) {
        std::printf("FAIL: IImageProcess is not a dual interface\n");
        ++failures;
    }
    info->ReleaseTypeAttr(attr);
    for (const Expected& e : kMethods) CheckMethod(info, e);
    info->Release();
    lib->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    std::printf(failures ? "FAIL: %d differences\n" : "type library agrees with the table of operations\n", failures);
    return failures ? 1 : 0;
}
