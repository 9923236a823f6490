#include "support/launcher.h"

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/win32_values.h"
#include "text/format.h"

namespace {
constexpr size_t kShortCommandLine = 260;
// The platform accepts a command line of 32,767 characters with its NUL.
constexpr size_t kLongestCommandLine = 32767;

// Starts the prepared command line and waits for it. Both handles are closed
// on every way out once the process exists.
int32_t RunCommandLine(char* commandLine) {
    ProcessInfo info = {nullptr, nullptr};
    if (!g_platform.createProcess(commandLine, kDetachedProcess, &info)) return -1;
    int32_t result = -1;
    g_platform.waitProcess(info.process);
    uint32_t code = 0;
    if (g_platform.getExitCode(info.process, &code)) result = int32_t(code);
    g_platform.closeHandle(info.thread);
    g_platform.closeHandle(info.process);
    return result;
}
}  // namespace

// The command line is "program" "argument". Most fit the usual 260 bytes; a longer
// one is built whole in a buffer of its own size, and one beyond the platform's
// limit is refused with -1 before anything is started.
int32_t LaunchProgram(const char* programPath, const char* argumentText) {
    if (programPath == nullptr) programPath = "";
    if (argumentText == nullptr) argumentText = "";
    const size_t programLength = std::strlen(programPath);
    const size_t argumentLength = std::strlen(argumentText);
    if (programLength > kLongestCommandLine || argumentLength > kLongestCommandLine) return -1;
    const size_t needed = programLength + argumentLength + 6;  // four quotes, a blank, the NUL
    if (needed > kLongestCommandLine) return -1;

    char shortLine[kShortCommandLine];
    char* commandLine = shortLine;
    char* allocated = nullptr;
    if (needed > sizeof shortLine) {
        allocated = new (std::nothrow) char[needed];
        if (allocated == nullptr) return -1;
        commandLine = allocated;
    }
    int32_t result = -1;
    if (FormatWhole(commandLine, needed, "\"%s\" \"%s\"", programPath, argumentText))
        result = RunCommandLine(commandLine);
    delete[] allocated;
    return result;
}
