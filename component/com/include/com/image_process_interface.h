// The component's interface as the plug-in calls it: IDispatch-based, with its
// own operations at table entries 8 (append) and 9 (start).
#pragma once

#include <windows.h>
#include <oaidl.h>

// {1F04F0EE-2F40-4DE0-BD0E-8364E556874D}
static const IID IID_IImageProcess = {0x1F04F0EE, 0x2F40, 0x4DE0, {0xBD, 0x0E, 0x83, 0x64, 0xE5, 0x56, 0x87, 0x4D}};

struct IImageProcess : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;  // entry 7: not called
    virtual HRESULT STDMETHODCALLTYPE AppendMultiTiff(BSTR documentPath, VARIANT pagePath, LONG* result) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE StartMultiTiff(BSTR documentPath, VARIANT pagePath, LONG* result) = 0;   // 9
};
