// register_probe DLL: calls the component's DllRegisterServer and DllUnregisterServer with
// HKEY_CLASSES_ROOT redirected, for this process only, to a scratch key under HKCU, and
// checks what each leaves there and what it returns: a failing registry call must come back as
// its own error (as "access denied" does at a prompt without elevation), not as a vague class
// error, and nothing may stay behind. Exit 0 when every case agrees.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

namespace {

using ServerCall = HRESULT(STDAPICALLTYPE*)();

const wchar_t kScratch[] = L"Software\\salvenor-register-probe";
// Every key that registration makes at the top of the classes root.
const wchar_t* const kKeys[] = {
    L"ACLib.ImageProcess",
    L"CLSID\\{36908740-0E5C-4476-A6AE-02550133BBC3}",
    L"TypeLib\\{759EB20A-753D-4C7D-BD5B-318E191BD2EE}",
    L"Interface\\{1F04F0EE-2F40-4DE0-BD0E-8364E556874D}",
};

// Values that registration writes and a client relies on: the class is served in the
// caller's apartment, and the ProgID names the class.
struct Value {
    const wchar_t* key;
    const wchar_t* name;  // nullptr: the key's default value
    const wchar_t* text;
};
const Value kValues[] = {
    {L"CLSID\\{36908740-0E5C-4476-A6AE-02550133BBC3}\\InprocServer32", L"ThreadingModel", L"Apartment"},
    {L"ACLib.ImageProcess\\CLSID", nullptr, L"{36908740-0E5C-4476-A6AE-02550133BBC3}"},
};

// The first value under `root` that is not as registration writes it, or nullptr.
const Value* WrongValue(HKEY root) {
    for (const Value& v : kValues) {
        HKEY key;
        wchar_t text[128] = {};
        DWORD type = 0, bytes = sizeof text - sizeof(wchar_t);
        bool same = false;
        if (RegOpenKeyExW(root, v.key, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            same = RegQueryValueExW(key, v.name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) ==
                       ERROR_SUCCESS &&
                   type == REG_SZ && lstrcmpW(text, v.text) == 0;
            RegCloseKey(key);
        }
        if (!same) return &v;
    }
    return nullptr;
}

int CountKeys(HKEY root) {
    int n = 0;
    for (const wchar_t* path : kKeys) {
        HKEY key;
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            ++n;
            RegCloseKey(key);
        }
    }
    return n;
}

// Deleted: the root's key was deleted under its handle. VolatileTypeLib: a writable root
// whose TypeLib key is volatile, so that the type library's own key (which must outlive a
// restart) cannot be made under it, and only the type library's registration fails.
enum class Root { Writable, Deleted, VolatileTypeLib };

struct Case {
    const char* name;
    Root root;  // what stands in for the classes root during the calls
    bool callRegister;
    HRESULT registerResult;  // for VolatileTypeLib: what RegisterTypeLib itself returns there
    int keysAfterRegister;
    bool callUnregister;  // then unregister, with a writable root
    HRESULT unregisterResult;
    int keysLeft;
};

// Run in order: each case starts from what the one before left.
const Case kCases[] = {
    // A root whose key was deleted under the handle: every registry call fails, and the
    // failure that comes back must be that call's own.
    {"root deleted under its handle", Root::Deleted, true, HRESULT_FROM_WIN32(ERROR_KEY_DELETED), 0, false, S_OK, 0},
    {"the type library cannot be registered", Root::VolatileTypeLib, true, S_OK, 0, false, S_OK, 0},
    {"writable root", Root::Writable, true, S_OK, 4, true, S_OK, 0},
    {"registered twice", Root::Writable, true, S_OK, 4, false, S_OK, 4},
    {"registered over an earlier registration", Root::Writable, true, S_OK, 4, true, S_OK, 0},
    {"unregistered when nothing is there", Root::Writable, false, S_OK, 0, true, S_OK, 0},
};

// A handle that stands in for the classes root: the scratch key itself, or a subkey of it
// that is deleted while the handle stays open.
HKEY OpenRoot(HKEY scratch, Root kind) {
    HKEY root = nullptr;
    if (kind == Root::VolatileTypeLib) {
        HKEY typeLib = nullptr;
        if (RegCreateKeyExW(scratch, L"TypeLib", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &typeLib,
                            nullptr) != ERROR_SUCCESS)
            return nullptr;
        RegCloseKey(typeLib);
    }
    if (kind != Root::Deleted) {
        RegOpenKeyExW(scratch, nullptr, 0, KEY_ALL_ACCESS, &root);
        return root;
    }
    if (RegCreateKeyExW(scratch, L"gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
        return nullptr;
    RegDeleteKeyW(scratch, L"gone");
    return root;
}

// What registering the DLL's own type library directly gives with the classes root at `root`.
HRESULT TypeLibraryResult(const char* dll, HKEY root) {
    wchar_t path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, dll, -1, path, MAX_PATH) == 0) return E_FAIL;
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    RegOverridePredefKey(HKEY_CLASSES_ROOT, root);
    hr = RegisterTypeLib(library, path, nullptr);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    library->Release();
    return hr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: register_probe IMAGEPROCESS_DLL\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    auto reg = dll ? reinterpret_cast<ServerCall>(GetProcAddress(dll, "DllRegisterServer")) : nullptr;
    auto unreg = dll ? reinterpret_cast<ServerCall>(GetProcAddress(dll, "DllUnregisterServer")) : nullptr;
    if (!reg || !unreg) {
        std::printf("FAIL: cannot load %s or its registration entries\n", argv[1]);
        return 1;
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    HKEY scratch;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr) !=
        ERROR_SUCCESS) {
        std::printf("FAIL: no scratch key\n");
        return 1;
    }
    int failures = 0;
    for (const Case& c : kCases) {
        HRESULT hr = S_OK, uhr = S_OK, expected = c.registerResult;
        if (c.callRegister) {
            HKEY root = OpenRoot(scratch, c.root);
            if (c.root == Root::VolatileTypeLib) {
                expected = TypeLibraryResult(argv[1], root);
                if (SUCCEEDED(expected)) {
                    std::printf("FAIL %s: the type library registers under a volatile key\n", c.name);
                    ++failures;
                }
            }
            RegOverridePredefKey(HKEY_CLASSES_ROOT, root);
            hr = reg();
            RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
            if (root) RegCloseKey(root);
        }
        int keys = CountKeys(scratch);
        const Value* wrong = keys == 4 ? WrongValue(scratch) : nullptr;
        if (wrong)
            std::printf("FAIL %s: %ls of %ls is not %ls\n", c.name, wrong->name ? wrong->name : L"(default)",
                        wrong->key, wrong->text);
        if (c.root == Root::VolatileTypeLib) RegDeleteTreeW(scratch, L"TypeLib");
        if (c.callUnregister) {
            HKEY root = OpenRoot(scratch, Root::Writable);
            RegOverridePredefKey(HKEY_CLASSES_ROOT, root);
            uhr = unreg();
            RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
            if (root) RegCloseKey(root);
        }
        int left = CountKeys(scratch);
        bool ok = !wrong && hr == expected && keys == c.keysAfterRegister && uhr == c.unregisterResult &&
                  left == c.keysLeft;
        std::printf("%s %s: register 0x%08lx, %d keys, unregister 0x%08lx, %d keys left\n", ok ? "ok  " : "FAIL",
                    c.name, static_cast<unsigned long>(hr), keys, static_cast<unsigned long>(uhr), left);
        if (!ok) ++failures;
    }
    RegCloseKey(scratch);
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    std::printf(failures ? "FAIL: %d cases\n" : "registration results as expected\n", failures);
    return failures ? 1 : 0;
}
