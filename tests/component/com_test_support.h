// What the test programs that reach the component through COM share: the ANSI-to-BSTR
// conversion and the creation by ProgID, in-process, as the plug-in does it.
#pragma once

#include <windows.h>
#include <oleauto.h>

// The caller frees the result with SysFreeString (or VariantClear when a VARIANT holds it).
inline BSTR Wide(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    BSTR b = SysAllocStringLen(nullptr, UINT(n > 0 ? n - 1 : 0));
    if (b && n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, b, n);
    return b;
}

// The component's object asked for `iid`; COM must be initialised already.
inline HRESULT CreateImageProcess(REFIID iid, void** object) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"ACLib.ImageProcess", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
    return hr;
}
