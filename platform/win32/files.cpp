// Files over the kernel's ANSI calls.
#include <windows.h>

#include "backend.h"

namespace win32 {

FileHandle openFile(const char* path, FileMode mode) {
    HANDLE file;
    if (mode == FILE_CREATE_WRITE)
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

int readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    DWORD count = 0;
    const BOOL ok = ReadFile(static_cast<HANDLE>(file), buffer, size, &count, nullptr);
    if (got != nullptr) *got = count;
    return ok ? 1 : 0;
}

int writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    DWORD count = 0;
    const BOOL ok = WriteFile(static_cast<HANDLE>(file), data, size, &count, nullptr);
    if (written != nullptr) *written = count;
    return ok ? 1 : 0;
}

// The high half is passed so that offsets of 2 GB and more are not taken as negative.
int seekFile(FileHandle file, uint32_t offset) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(static_cast<HANDLE>(file), LONG(offset), &high, FILE_BEGIN);
    return (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ? 0 : 1;
}

int closeFile(FileHandle file) {
    return CloseHandle(static_cast<HANDLE>(file)) ? 1 : 0;
}

int copyFileNoOverwrite(const char* source, const char* destination) {
    return CopyFileA(source, destination, TRUE) ? 1 : 0;
}

int deleteFile(const char* path) {
    return DeleteFileA(path) ? 1 : 0;
}

}  // namespace win32
