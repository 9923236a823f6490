// The server's own path (registration writes it; the type library is read from it) and the
// type information of IImageProcess from the library embedded in the DLL.
#include "server.h"

#include <oleauto.h>

#include "com/image_process_interface.h"

HRESULT ServerModulePath(std::wstring& path) try {
    // Long paths are taken whole: the buffer grows until the name fits (32,767 at most).
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        path.assign(size, L'\0');
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetModuleFileNameW(g_serverModule, &path[0], size);
        if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
        if (length < size && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            path.resize(length);
            return S_OK;
        }
    }
    path.clear();
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
} catch (...) {
    return E_OUTOFMEMORY;
}

HRESULT LoadImageProcessTypeInfo(ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    std::wstring path;
    HRESULT hr = ServerModulePath(path);
    if (FAILED(hr)) return hr;
    ITypeLib* library = nullptr;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(IID_IImageProcess, info);
    library->Release();
    return hr;
}
