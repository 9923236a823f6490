// Folders and listings over the kernel's ANSI calls.
#include <windows.h>

#include <cstring>

#include "backend.h"

namespace {
// The assertion makes the copy of the whole fixed-size name array safe to keep in step: if either
// limit changes, the build fails.
void FillEntry(const WIN32_FIND_DATAA& data, FindEntry* entry) {
    static_assert(sizeof entry->name == sizeof data.cFileName, "same name limit");
    std::memcpy(entry->name, data.cFileName, sizeof entry->name);
    entry->name[sizeof entry->name - 1] = '\0';
    entry->isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry->isReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
}  // namespace

int win32::createFolder(const char* path) {
    return CreateDirectoryA(path, nullptr) ? 1 : 0;
}

int win32::removeFolder(const char* path) {
    return RemoveDirectoryA(path) ? 1 : 0;
}

FindHandle win32::findFirst(const char* pattern, FindEntry* entry) {
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return nullptr;
    FillEntry(data, entry);
    return find;
}

int win32::findNext(FindHandle find, FindEntry* entry) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(static_cast<HANDLE>(find), &data)) return 0;
    FillEntry(data, entry);
    return 1;
}

PathKind win32::pathKind(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PATH_NONE : PATH_UNKNOWN;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PATH_FOLDER : PATH_FILE;
}

int win32::findClose(FindHandle find) {
    return FindClose(static_cast<HANDLE>(find)) ? 1 : 0;
}
