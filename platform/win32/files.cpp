// Files over the kernel's ANSI calls.
#include <windows.h>

#include "backend.h"

FileHandle win32::openFile(const char* path, FileMode mode) {
    HANDLE file;
    if (mode == FILE_CREATE_WRITE)
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

int win32::readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    DWORD count = 0;
    const BOOL ok = ReadFile(static_cast<HANDLE>(file), buffer, size, &count, nullptr);
    if (got != nullptr) *got = count;
    return ok ? 1 : 0;
}

int win32::writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    DWORD count = 0;
    const BOOL ok = WriteFile(static_cast<HANDLE>(file), data, size, &count, nullptr);
    if (written != nullptr) *written = count;
    return ok ? 1 : 0;
}

// The high half is passed so that offsets of 2 GB and more are not taken as negative.
int win32::seekFile(FileHandle file, uint32_t offset) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(static_cast<HANDLE>(file), LONG(offset), &high, FILE_BEGIN);
    return (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ? 0 : 1;
}

// A size of 4 GiB or more cannot be given in 32 bits: it counts as a failure.
int win32::fileSize(FileHandle file, uint32_t* size) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(static_cast<HANDLE>(file), &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) return 0;
    *size = low;
    return 1;
}

int win32::truncateFile(FileHandle file, uint32_t size) {
    return seekFile(file, size) && SetEndOfFile(static_cast<HANDLE>(file)) ? 1 : 0;
}

int win32::fileIdentity(FileHandle file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (identity == nullptr || !GetFileInformationByHandle(static_cast<HANDLE>(file), &info)) return 0;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 1;
}

int win32::closeFile(FileHandle file) {
    return CloseHandle(static_cast<HANDLE>(file)) ? 1 : 0;
}

namespace {
bool SizeOf(const char* path, ULONGLONG* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    *size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// The copy keeps the source's attributes: a read-only copy could be neither
// replaced by its document nor deleted by an abort.
void MakeWritable(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

void RemoveOwnCopy(const char* path) {
    MakeWritable(path);
    DeleteFileA(path);
}
}  // namespace

// The copy is asked to fail if the destination exists, so a destination that is
// there after a failed call, and was not before it, is that call's own cut copy
// (the platform leaves what it wrote when the disk fills): it is removed, as it
// would block the name. A copy shorter than its source (the platform reports
// success when the source cannot be read to its end) is a failed copy too.
int win32::copyFileNoOverwrite(const char* source, const char* destination) {
    const bool existed = GetFileAttributesA(destination) != INVALID_FILE_ATTRIBUTES;
    if (!CopyFileA(source, destination, TRUE)) {
        const DWORD error = GetLastError();
        if (!existed && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
            GetFileAttributesA(destination) != INVALID_FILE_ATTRIBUTES)
            RemoveOwnCopy(destination);
        SetLastError(error);
        return 0;
    }
    ULONGLONG from = 0, to = 0;
    if (!SizeOf(source, &from) || !SizeOf(destination, &to) || from != to) {
        RemoveOwnCopy(destination);
        return 0;
    }
    MakeWritable(destination);
    return 1;
}

int win32::deleteFile(const char* path) {
    return DeleteFileA(path) ? 1 : 0;
}
