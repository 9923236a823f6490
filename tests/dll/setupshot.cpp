// Opens the real setup dialog for a screenshot: writes the dialog's screen
// rectangle to RECT-FILE once it is shown, and cancels it when DONE-FILE
// appears (or after a minute).
//   setupshot.exe SALVENOR.DLL SETTINGS.INI RECT-FILE DONE-FILE
#include <windows.h>

#include <cstdio>

#include "records/records.h"

namespace {
const char* rectFile = nullptr;
const char* doneFile = nullptr;
bool rectWritten = false;
DWORD startedAt = 0;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowA("#32770", "Configuration ");
    if (dialog == nullptr || !IsWindowVisible(dialog)) return;
    if (!rectWritten) {
        RECT rect;
        GetWindowRect(dialog, &rect);
        if (FILE* out = std::fopen(rectFile, "w")) {
            std::fprintf(out, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            std::fclose(out);
            rectWritten = true;
        }
        return;
    }
    if (GetFileAttributesA(doneFile) != INVALID_FILE_ATTRIBUTES || GetTickCount() - startedAt > 60000)
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: setupshot SALVENOR.DLL SETTINGS.INI RECT-FILE DONE-FILE\n");
        return 2;
    }
    rectFile = argv[3];
    doneFile = argv[4];
    HMODULE plugin = LoadLibraryA(argv[1]);
    typedef int32_t(__cdecl * SetupEntry)(const void*);
    SetupEntry setup = plugin != nullptr ? reinterpret_cast<SetupEntry>(
                                               reinterpret_cast<void*>(GetProcAddress(plugin, "OutputFormatAppSetup")))
                                         : nullptr;
    if (setup == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    HWND owner = CreateWindowExA(0, "STATIC", "capture-host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    AppSetupRec record{};
    record.header.signature = kAppSetupSignature;
    record.header.version = 1;
    record.settingsPath = argv[2];
    record.ownerWindow = owner;
    startedAt = GetTickCount();
    SetTimer(nullptr, 0, 100, Tick);
    const int32_t result = setup(&record);
    std::printf("setup ended with %d\n", result);
    return rectWritten ? 0 : 1;
}
