// Makes the image-processing component look unregistered to the plug-in, in
// this process only: the plug-in's import of CLSIDFromProgID is pointed at a
// stand-in that finds no class, as the lookup of a ProgID that nobody
// registered does, and put back when it is registered again. The prefix's
// registration is never touched, so runs that share it are not disturbed.
#include <windows.h>

#include <cstring>

#include "host/host_backend.h"
#include "win32_host.h"

namespace {
typedef HRESULT(WINAPI* ProgIdLookup)(LPCOLESTR, LPCLSID);

HRESULT WINAPI NoSuchClass(LPCOLESTR, LPCLSID classId) {
    if (classId != nullptr) std::memset(classId, 0, sizeof *classId);
    return CO_E_CLASSSTRING;
}

// The plug-in's import slot of ole32!CLSIDFromProgID; nullptr when it has none.
void** FindImportSlot(HMODULE module) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    const IMAGE_IMPORT_DESCRIPTOR* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base +
                                                                                            imports.VirtualAddress);
    for (; entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "ole32.dll") != 0) continue;
        if (entry->OriginalFirstThunk == 0) continue;
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base +
                                                                                             names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(name->Name), "CLSIDFromProgID") == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void** slot = nullptr;
void* original = nullptr;

void Point(void* target) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return;
    *slot = target;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

void SetComponentRegistered(int registered) {
    if (slot == nullptr) return;
    Point(registered ? original : reinterpret_cast<void*>(NoSuchClass));
}
}  // namespace

namespace hostwin {
void InstallComponentSwitch(HMODULE plugin) {
    slot = FindImportSlot(plugin);
    if (slot == nullptr) return;
    original = *slot;
    g_hostSetComponentRegistered = SetComponentRegistered;
}
}  // namespace hostwin
