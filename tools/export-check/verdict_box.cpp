/*
 * Finds out whether standard output leads anywhere and, for a run where it does not, provides a
 * report file and shows the verdict. The caller opens the file with OpenReport, writes and closes
 * it, and only then calls VerdictOf, which reads it back; ShowVerdict comes last. Windows shows a
 * message box, other systems write to stderr.
 */
#include "tools/export-check/verdict_box.h"

#include <cstdlib>
#include <cstring>

#include "tools/export-check/batch_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The batch folder's name: the last name of a folder argument, or the one before INDEX.DAT.
std::string BatchName(const std::string& argument) {
    // PLOXA,C:\OUT\B7\INDEX.DAT,12 is cut to C:\OUT\B7\INDEX.DAT, then to C:\OUT\B7, then to B7.
    std::string path = argument;
    if (path.compare(0, 6, "PLOXA,") == 0) {
        const size_t comma = path.find_last_of(',');
        path = path.substr(6, comma - 6);
        const size_t slash = path.find_last_of("\\/");
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    std::string name = path.substr(path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
    for (char& c : name)
        if (std::strchr("<>:\"|?*", c) != nullptr || static_cast<unsigned char>(c) < 0x20) c = '_';
    return name.empty() ? "export-check" : name;
}

}  // namespace

std::string VerdictOf(const std::string& path) {
    std::string text, line, verdict, last;
    ReadText(path, text);
    bool inVerdict = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line = text.substr(start, end - start);
        start = end + 1;
        // From the first line that starts with "batch ", all lines belong to the verdict; a report
        // without one gives its last non-empty line, such as an ERROR.
        inVerdict = inVerdict || line.compare(0, 6, "batch ") == 0;
        if (inVerdict) verdict += (verdict.empty() ? "" : "\n") + line;
        if (!line.empty()) last = line;
    }
    return inVerdict ? verdict : last;
}

#ifdef _WIN32

namespace {

BOOL CALLBACK CloseBox(HWND window, LPARAM) {
    char name[16];
    if (GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0)
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// The message loop of MessageBoxA runs this on the thread that owns the box, so the thread's
// windows include it.
void CALLBACK BoxTimedOut(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), CloseBox, 0);
}

}  // namespace

bool HasOutput() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    // FILE_TYPE_UNKNOWN comes back for a failure as well as for an unknown type; the last error,
    // cleared first, tells which.
    SetLastError(NO_ERROR);
    return GetFileType(out) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

std::FILE* OpenReport(const std::string& argument, std::string& path) {
    char temp[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns 0 on failure and the size needed when the buffer is too small; both
    // fall back to the current folder.
    std::string folder = length > 0 && length < sizeof temp ? std::string(temp, length) : std::string(".\\");
    folder += "export-check";
    CreateDirectoryA(folder.c_str(), nullptr);
    path = folder + "\\" + BatchName(argument) + ".txt";
    return std::fopen(path.c_str(), "wb");
}

void ShowVerdict(const std::string& text, int result) {
    const char* seconds = std::getenv("EXPORT_CHECK_BOX_SECONDS");
    // Unset or empty gives -1, a box that waits for the user; 0 shows none; 5 closes it after 5000
    // ms.
    const long limit = seconds != nullptr && *seconds != '\0' ? std::strtol(seconds, nullptr, 10) : -1;
    if (limit == 0) return;
    const UINT_PTR timer = limit > 0 ? SetTimer(nullptr, 0, UINT(limit > 3600 ? 3600 : limit) * 1000u, BoxTimedOut) : 0;
    MessageBoxA(nullptr, text.c_str(), "export-check",
                MB_OK | MB_SETFOREGROUND | (result == 0 ? MB_ICONINFORMATION : MB_ICONWARNING));
    if (timer != 0) KillTimer(nullptr, timer);
}

#else

bool HasOutput() {
    return true;
}

// The name has no folder part, so the report lands in the current directory.
std::FILE* OpenReport(const std::string& argument, std::string& path) {
    path = "export-check-" + BatchName(argument) + ".txt";
    return std::fopen(path.c_str(), "wb");
}

void ShowVerdict(const std::string& text, int) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

#endif
