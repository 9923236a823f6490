// Win32 figures: the process's kernel handles and its memory counters.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "host/resources.h"

namespace {

// Handle values are multiples of 4 given out lowest first, so the valid ones
// below this bound are the process's handles (Wine's GetProcessHandleCount
// answers 0 whatever is open, so it alone would hide a leak).
const uintptr_t kProbeLimit = 0x10000;

int ProbedHandles(bool* saturated) {
    int count = 0;
    DWORD flags = 0;
    for (uintptr_t value = 4; value < kProbeLimit; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    *saturated = GetHandleInformation(reinterpret_cast<HANDLE>(kProbeLimit - 4), &flags) != 0;
    return count;
}

}  // namespace

bool HostResourceFigures(std::string* figures, std::string* error) {
    DWORD handles = 0;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles) ||
        !GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        char text[64];
        snprintf(text, sizeof text, "cannot read the process counters (error %lu)", GetLastError());
        *error = text;
        return false;
    }
    bool saturated = false;
    int probed = ProbedHandles(&saturated);
    if (saturated) {
        *error = "more handles open than the probe counts";
        return false;
    }
    char text[160];
    snprintf(text, sizeof text, "handles=%lu probed-handles=%d workingset-kb=%lu pagefile-kb=%lu", handles, probed,
             static_cast<unsigned long>(memory.WorkingSetSize / 1024),
             static_cast<unsigned long>(memory.PagefileUsage / 1024));
    *figures = text;
    return true;
}
