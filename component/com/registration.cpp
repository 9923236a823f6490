// DllRegisterServer / DllUnregisterServer: the ProgID, the class and the type library under
// HKEY_CLASSES_ROOT. A failure is returned as it happened (HRESULT_FROM_WIN32 of the
// registry call, or the type library's own HRESULT), so that regsvr32 says "access denied"
// to a prompt without elevation instead of a vague class error.
#include "server.h"

#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include "com/image_process_interface.h"

namespace {

// Sets the value `name` (null: the key's default) of HKCR\`path` to `text`, creating the key.
HRESULT SetText(const wchar_t* path, const wchar_t* name, const wchar_t* text) {
    HKEY key;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    DWORD bytes = DWORD((lstrlenW(text) + 1) * sizeof(wchar_t));
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

bool KeyExists(const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

const wchar_t kClassKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT;
const wchar_t kServerKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT L"\\InprocServer32";
const wchar_t kProgIdKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT L"\\ProgID";
const wchar_t kClassTypeLibKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT L"\\TypeLib";
const wchar_t kProgIdClassKey[] = IMAGEPROCESS_PROGID L"\\CLSID";
const wchar_t kTypeLibKey[] = L"TypeLib\\" IMAGEPROCESS_LIBID_TEXT;
const wchar_t kDescription[] = L"Image processing: multi-page TIFF";
// The type library's own kind: the 64-bit server's registration is beside the 32-bit one's.
#ifdef _WIN64
const SYSKIND kTypeLibSystem = SYS_WIN64;
#else
const SYSKIND kTypeLibSystem = SYS_WIN32;
#endif

// Deletes HKCR\`path` and every key under it.
LONG DeleteKeyTree(const std::wstring& path) {
    HKEY key;
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key);
    if (rc != ERROR_SUCCESS) return rc;
    wchar_t name[256];
    DWORD length = 256;
    while ((rc = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr)) == ERROR_SUCCESS) {
        rc = DeleteKeyTree(path + L"\\" + name);
        if (rc != ERROR_SUCCESS) break;
        length = 256;
    }
    RegCloseKey(key);
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
}

// The interface's own key, which the type library's registration writes: it may be there
// even where the type library's key could not be made.
LONG DeleteInterfaceKey() {
    wchar_t iid[40];
    if (StringFromGUID2(IID_IImageProcess, iid, 40) == 0) return ERROR_INVALID_DATA;
    return DeleteKeyTree(std::wstring(L"Interface\\") + iid);
}

HRESULT RegisterTypeLibrary(const std::wstring& path) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    std::wstring writable = path;  // the call takes a non-const text it does not change
    hr = RegisterTypeLib(library, &writable[0], nullptr);
    library->Release();
    return hr;
}

HRESULT Register() {
    std::wstring path;
    HRESULT hr = ServerModulePath(path);
    if (FAILED(hr)) return hr;
    struct Value {
        const wchar_t* key;
        const wchar_t* name;
        const wchar_t* text;
    };
    const Value values[] = {
        {IMAGEPROCESS_PROGID, nullptr, kDescription},
        {kProgIdClassKey, nullptr, IMAGEPROCESS_CLSID_TEXT},
        {kClassKey, nullptr, kDescription},
        {kServerKey, nullptr, path.c_str()},
        {kServerKey, L"ThreadingModel", L"Apartment"},
        {kProgIdKey, nullptr, IMAGEPROCESS_PROGID},
        {kClassTypeLibKey, nullptr, IMAGEPROCESS_LIBID_TEXT},
    };
    for (const Value& v : values) {
        hr = SetText(v.key, v.name, v.text);
        if (FAILED(hr)) return hr;
    }
    return RegisterTypeLibrary(path);
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT hr = S_OK;
    // The type library takes its interface keys with it; one that is not registered is not an error.
    if (KeyExists(kTypeLibKey)) {
        HRESULT typeLib = UnRegisterTypeLib(LIBID_ImageProcessLib, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL,
                                            kTypeLibSystem);
        if (FAILED(typeLib)) hr = typeLib;
    }
    LONG rc = DeleteInterfaceKey();
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(rc);
    // Innermost keys first; a key that is already gone is not an error.
    const wchar_t* keys[] = {kServerKey, kProgIdKey, kClassTypeLibKey, kClassKey, kProgIdClassKey, IMAGEPROCESS_PROGID};
    for (const wchar_t* key : keys) {
        rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(rc);
    }
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    HRESULT hr;
    try {
        hr = Register();
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    // No half registration stays behind: what was written before the failure is taken out.
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}
