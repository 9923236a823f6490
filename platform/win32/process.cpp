// Starting a program and waiting for it.
#include <windows.h>

#include "backend.h"

namespace win32 {

// The start-up description is zero but for its size: default position, size and show state.
int createProcess(char* commandLine, uint32_t flags, ProcessInfo* info) {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &process))
        return 0;
    info->process = process.hProcess;
    info->thread = process.hThread;
    return 1;
}

int waitProcess(void* process) {
    return WaitForSingleObject(static_cast<HANDLE>(process), INFINITE) == WAIT_OBJECT_0 ? 1 : 0;
}

int getExitCode(void* process, uint32_t* code) {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(static_cast<HANDLE>(process), &exitCode)) return 0;
    *code = exitCode;
    return 1;
}

int closeHandle(void* handle) {
    return CloseHandle(static_cast<HANDLE>(handle)) ? 1 : 0;
}

}  // namespace win32
