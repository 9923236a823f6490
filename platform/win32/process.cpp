// Starting a program and waiting for it.
#include <windows.h>

#include "backend.h"

// The start-up description is zero but for its size: default position, size and show state.
int win32::createProcess(char* commandLine, uint32_t flags, ProcessInfo* info) {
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

// Without a time limit, but answering the messages that other threads send to this
// thread's windows: a program that sends to every top-level window (as installers
// and many programs with windows do) would otherwise wait for the host while the
// host waits for it. Input and posted messages stay queued, so the host's windows
// still take no input until the program ends.
int win32::waitProcess(void* process) {
    HANDLE handle = static_cast<HANDLE>(process);
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) return 1;
        if (woken != WAIT_OBJECT_0 + 1) return 0;
        // Delivers the sent messages and removes nothing from the queue.
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

int win32::getExitCode(void* process, uint32_t* code) {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(static_cast<HANDLE>(process), &exitCode)) return 0;
    *code = exitCode;
    return 1;
}

int win32::closeHandle(void* handle) {
    return CloseHandle(static_cast<HANDLE>(handle)) ? 1 : 0;
}
