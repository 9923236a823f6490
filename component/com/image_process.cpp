// The ImageProcess object: IImageProcess over the portable appender. The paths arrive as
// UTF-16 BSTRs and go to the appender in the ANSI code page, as the plug-in's own paths are.
#include <new>
#include <string>

#include "server.h"
#include "component/multitiff.h"
#include "com/image_process_interface.h"

namespace {

constexpr LONG kRefused = -1;   // a result value that the plug-in reads as failure

// The ANSI form of `text`; false when it is missing or a character has no exact ANSI form
// (a best-fit substitute would name another file).
bool ToAnsi(const wchar_t* text, UINT length, std::string& out) {
    out.clear();
    if (text == nullptr || length == 0) return false;
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, int(length), nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy) return false;
    out.resize(size_t(bytes));
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, int(length), &out[0], bytes, nullptr, &lossy) != bytes || lossy)
        return false;
    return out.find('\0') == std::string::npos;   // an embedded NUL would cut the path
}

class ImageProcess final : public IImageProcess {
public:
    ImageProcess() { InterlockedIncrement(&g_serverObjects); }
    ~ImageProcess() { InterlockedDecrement(&g_serverObjects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IImageProcess)) {
            *out = static_cast<IImageProcess*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return ULONG(left);
    }

    // No type library: the plug-in calls the table entries directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE AppendMultiTiff(BSTR documentPath, VARIANT pagePath, LONG* result) override {
        return Run(false, documentPath, pagePath, result);
    }
    HRESULT STDMETHODCALLTYPE StartMultiTiff(BSTR documentPath, VARIANT pagePath, LONG* result) override {
        return Run(true, documentPath, pagePath, result);
    }

private:
    // The VARIANT belongs to the caller, who clears it: it is only read here.
    static HRESULT Run(bool start, BSTR documentPath, const VARIANT& pagePath, LONG* result) {
        if (result == nullptr) return E_POINTER;
        *result = kRefused;
        try {
            if (pagePath.vt != VT_BSTR) return S_OK;
            std::string document, page;
            if (!ToAnsi(documentPath, documentPath ? SysStringLen(documentPath) : 0, document) ||
                !ToAnsi(pagePath.bstrVal, pagePath.bstrVal ? SysStringLen(pagePath.bstrVal) : 0, page))
                return S_OK;
            *result = start ? ::StartMultiTiff(document.c_str(), page.c_str())
                            : ::AppendMultiTiff(document.c_str(), page.c_str());
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

    LONG refs_ = 1;
};

}  // namespace

HRESULT CreateImageProcess(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ImageProcess* object = new (std::nothrow) ImageProcess();
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();   // the caller's reference, if any, keeps it alive
    return hr;
}
