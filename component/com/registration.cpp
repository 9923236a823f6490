// DllRegisterServer / DllUnregisterServer: the ProgID and the class under HKEY_CLASSES_ROOT.
#include <olectl.h>

#include "server.h"

namespace {

// Sets the value `name` (null: the key's default) of HKCR\`path` to `text`, creating the key.
bool SetText(const wchar_t* path, const wchar_t* name, const wchar_t* text) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    DWORD bytes = DWORD((lstrlenW(text) + 1) * sizeof(wchar_t));
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

const wchar_t kClassKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT;
const wchar_t kServerKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT L"\\InprocServer32";
const wchar_t kProgIdKey[] = L"CLSID\\" IMAGEPROCESS_CLSID_TEXT L"\\ProgID";
const wchar_t kProgIdClassKey[] = IMAGEPROCESS_PROGID L"\\CLSID";
const wchar_t kDescription[] = L"Image processing: multi-page TIFF";

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_serverModule, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
    bool ok = SetText(IMAGEPROCESS_PROGID, nullptr, kDescription) &&
              SetText(kProgIdClassKey, nullptr, IMAGEPROCESS_CLSID_TEXT) &&
              SetText(kClassKey, nullptr, kDescription) &&
              SetText(kServerKey, nullptr, path) &&
              SetText(kServerKey, L"ThreadingModel", L"Apartment") &&
              SetText(kProgIdKey, nullptr, IMAGEPROCESS_PROGID);
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    // Innermost keys first; a key that is already gone is not an error.
    const wchar_t* keys[] = {kServerKey, kProgIdKey, kClassKey, kProgIdClassKey, IMAGEPROCESS_PROGID};
    HRESULT hr = S_OK;
    for (const wchar_t* key : keys) {
        LONG rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) hr = SELFREG_E_CLASS;
    }
    return hr;
}
