// Loads the plug-in as the capture host does: LoadLibraryA, then its ten
// entry points by their plain names.
#include <windows.h>

#include <string>

#include "host/host_backend.h"
#include "win32_host.h"

namespace {
// The field's type decides the cast: GetProcAddress matches the name alone, so a signature in
// PluginApi that differs from the export goes unnoticed here. `*function` is written only on
// success.
template <typename Function>
bool Find(HMODULE module, const char* name, Function* function, std::string* error) {
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) {
        if (error != nullptr) *error = std::string("entry point not found: ") + name;
        return false;
    }
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    return true;
}
}  // namespace

bool HostLoadPlugin(const char* path, PluginApi* api, std::string* error) {
    // Comes before LoadLibraryA, which already runs the plug-in's entry routine on this thread.
    hostwin::InstallWatch();
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        if (error != nullptr)
            *error = std::string("cannot load ") + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    PluginApi found{};
    // The chain stops at the first missing name, so `error` names that one: without
    // OutputFormatMode, the six after it are not looked up. `found` is local, so a partial table
    // never reaches `*api`.
    const bool ok = Find(module, "OutputFormatVersion", &found.version, error) &&
                    Find(module, "OutputFormatDescription", &found.description, error) &&
                    Find(module, "OutputFormatLabel", &found.label, error) &&
                    Find(module, "OutputFormatMode", &found.mode, error) &&
                    Find(module, "OutputFormatAppOpen", &found.appOpen, error) &&
                    Find(module, "OutputFormatAppClose", &found.appClose, error) &&
                    Find(module, "OutputFormatAppSetup", &found.appSetup, error) &&
                    Find(module, "OutputFormatDisplay", &found.display, error) &&
                    Find(module, "OutputFormatBtcValidate", &found.btcValidate, error) &&
                    Find(module, "OutputFormatProcess", &found.process, error);
    if (!ok) {
        FreeLibrary(module);
        return false;
    }
    // Reached only with all ten found, so hostwin is never given a module that was freed above.
    // The module stays loaded, because the pointers in `*api` lead into it.
    hostwin::SetPluginModule(module);
    hostwin::InstallComponentSwitch(module);
    *api = found;
    return true;
}
