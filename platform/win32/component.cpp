// COM and the image-processing component, reached by its ProgID only.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstring>

#include "com/image_process_interface.h"
#include "backend.h"
#include "platform/win32_values.h"

namespace {
// A BSTR of the ANSI text in the system code page; nullptr when it cannot be made.
BSTR MakeBstr(const char* text) {
    const int length = int(std::strlen(text));
    if (length == 0) return SysAllocStringLen(nullptr, 0);
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wide <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, UINT(wide));
    if (result == nullptr) return nullptr;
    if (MultiByteToWideChar(CP_ACP, 0, text, length, result, wide) != wide) {
        SysFreeString(result);
        return nullptr;
    }
    return result;
}
}  // namespace

// Both S_OK and S_FALSE (already in a single-threaded apartment) must be undone.
int win32::comInitialize() {
    const HRESULT result = CoInitialize(nullptr);
    return (result == S_OK || result == S_FALSE) ? 1 : 0;
}

void win32::comUninitialize() {
    CoUninitialize();
}

ComObject win32::createImageProcess() {
    CLSID classId;
    if (FAILED(CLSIDFromProgID(L"ACLib.ImageProcess", &classId))) return nullptr;
    IImageProcess* object = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IImageProcess,
                                reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

// The component keeps neither string: both are freed here, whatever the call
// gives. A missing object, text or result place, or an operation the component
// does not have, is refused before anything is made, as by the portable backend.
int32_t win32::callImageProcess(ComObject object, ImageOperation operation, const char* documentPath,
                                const char* pagePath, int32_t* resultValue) {
    if (object == nullptr || documentPath == nullptr || pagePath == nullptr || resultValue == nullptr)
        return kResultPointer;
    if (operation != IMAGE_START && operation != IMAGE_APPEND) return kResultInvalidArgument;
    BSTR document = MakeBstr(documentPath);
    if (document == nullptr) return E_OUTOFMEMORY;
    BSTR page = MakeBstr(pagePath);
    if (page == nullptr) {
        SysFreeString(document);
        return E_OUTOFMEMORY;
    }
    VARIANT pageVariant;
    VariantInit(&pageVariant);
    pageVariant.vt = VT_BSTR;
    pageVariant.bstrVal = page;  // owned by the VARIANT from here on

    IImageProcess* component = static_cast<IImageProcess*>(object);
    LONG value = *resultValue;
    const HRESULT result = operation == IMAGE_START ? component->StartMultiTiff(document, pageVariant, &value)
                                                    : component->AppendMultiTiff(document, pageVariant, &value);
    *resultValue = int32_t(value);
    VariantClear(&pageVariant);
    SysFreeString(document);
    return int32_t(result);
}

void win32::releaseImageProcess(ComObject object) {
    static_cast<IImageProcess*>(object)->Release();
}
