// The library entry routine: it only notes the module, whose resources hold the
// setup dialog's template.
#ifdef _WIN32
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}
#endif
