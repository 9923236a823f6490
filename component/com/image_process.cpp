// The ImageProcess object: IImageProcess over the portable appender. The paths arrive as
// UTF-16 BSTRs and go to the appender in the ANSI code page, as the plug-in's own paths are.
#include <new>
#include <string>

#include "server.h"

#include <oleauto.h>

#include "component/multitiff.h"
#include "com/image_process_interface.h"

namespace {

constexpr LONG kRefused = -1;  // a result value that the plug-in reads as failure

// The ANSI form of `text`; false when it is missing or a character has no exact ANSI form
// (a best-fit substitute would name another file).
bool ToAnsi(const wchar_t* text, UINT length, std::string& out) {
    out.clear();
    if (text == nullptr || length == 0) return false;
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, int(length), nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy) return false;
    out.resize(size_t(bytes));
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, int(length), &out[0], bytes, nullptr, &lossy) !=
            bytes ||
        lossy)
        return false;
    return out.find('\0') == std::string::npos;  // an embedded NUL would cut the path
}

// The page path's text: a VT_BSTR, or a reference to one as a script host passes a variable
// (VT_BSTR | VT_BYREF, or VT_VARIANT | VT_BYREF to a VT_BSTR). Anything else is refused.
bool PageText(const VARIANT& page, BSTR& text) {
    const VARIANT* v = &page;
    if (v->vt == (VT_VARIANT | VT_BYREF)) {
        if (v->pvarVal == nullptr) return false;
        v = v->pvarVal;
    }
    if (v->vt == VT_BSTR) {
        text = v->bstrVal;
        return true;
    }
    if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal != nullptr) {
        text = *v->pbstrVal;
        return true;
    }
    return false;
}

class ImageProcess final : public IImageProcess {
public:
    ImageProcess() { InterlockedIncrement(&g_serverObjects); }
    ~ImageProcess() {
        if (typeInfo_ != nullptr) typeInfo_->Release();
        InterlockedDecrement(&g_serverObjects);
    }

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

    // Script hosts reach the operations through the embedded type library; the plug-in
    // calls the table entries directly and never comes here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        HRESULT hr = TypeInfo();
        if (FAILED(hr)) return hr;
        typeInfo_->AddRef();
        *info = typeInfo_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = TypeInfo();
        if (FAILED(hr)) return hr;
        return DispGetIDsOfNames(typeInfo_, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = TypeInfo();
        if (FAILED(hr)) return hr;
        return DispInvoke(static_cast<IImageProcess*>(this), typeInfo_, id, flags, params, result, exception, argError);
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
            BSTR pageText = nullptr;
            if (!PageText(pagePath, pageText)) return S_OK;
            std::string document, page;
            if (!ToAnsi(documentPath, documentPath ? SysStringLen(documentPath) : 0, document) ||
                !ToAnsi(pageText, pageText ? SysStringLen(pageText) : 0, page))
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

    // Loaded on the first IDispatch call and kept for the object's life.
    HRESULT TypeInfo() {
        if (typeInfo_ != nullptr) return S_OK;
        return LoadImageProcessTypeInfo(&typeInfo_);
    }

    LONG refs_ = 1;
    ITypeInfo* typeInfo_ = nullptr;
};

}  // namespace

HRESULT CreateImageProcess(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ImageProcess* object = new (std::nothrow) ImageProcess();
    if (object == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();  // the caller's reference, if any, keeps it alive
    return hr;
}
