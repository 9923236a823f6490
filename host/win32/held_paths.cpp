// Folders and files that the host holds open as another program would: with no sharing
// at all, so that the plug-in can neither list, open nor remove them until they are let go.
#include <windows.h>

#include <map>
#include <string>

#include "host/host_backend.h"

namespace {
std::map<std::string, HANDLE>& Held() {
    static std::map<std::string, HANDLE> held;
    return held;
}
}  // namespace

bool HostHold(const std::string& path, bool held) {
    auto found = Held().find(path);
    if (!held) {
        if (found == Held().end()) return false;
        CloseHandle(found->second);
        Held().erase(found);
        return true;
    }
    if (found != Held().end()) return true;
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    Held()[path] = handle;
    return true;
}
