// What a failed call leaves behind under Wine, as docs/portable-backend.md states it and the
// stand-ins play it: a file that another handle holds, and (given a folder on a full disk) a
// write and a copy that the disk cuts. Prints every failed check and exits 1 if there was one.
//   partialprobe.exe WORK-FOLDER [FULL-DISK-FOLDER]
#include <windows.h>

#include <cstdio>
#include <string>

#include "probe_check.h"

namespace {

void Put(const std::string& path, size_t size) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string bytes(size, 'x');
    DWORD count = 0;
    WriteFile(file, bytes.data(), DWORD(size), &count, nullptr);
    CloseHandle(file);
}

DWORD SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0xFFFFFFFF;
}

// The error of a call that must fail, 0 when it succeeded.
DWORD ErrorOf(BOOL ok) {
    return ok ? 0 : GetLastError();
}

// Another handle holds `held` with each share mode: what the others' calls on it give.
void HeldFiles(const std::string& work) {
    const std::string held = work + "\\held.txt", other = work + "\\other.txt", copy = work + "\\copy.txt";
    struct Case {
        DWORD share;
        bool readable;   // opened for reading and copied from
        bool deletable;  // deleted
    } cases[] = {
        {0, false, false},
        {FILE_SHARE_READ, true, false},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, true, false},
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, true},
    };
    for (const Case& c : cases) {
        Put(held, 10);
        Put(other, 10);
        const HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        CHECK(holder != INVALID_HANDLE_VALUE);
        const HANDLE reader = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr);
        const DWORD readError = reader == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        CHECK(readError == (c.readable ? 0 : ERROR_SHARING_VIOLATION));
        const HANDLE writer = CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CHECK(writer == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        CHECK(SizeOf(held) == 10);  // a create that fails leaves it as it was
        CHECK(ErrorOf(CopyFileA(held.c_str(), copy.c_str(), TRUE)) == (c.readable ? 0 : ERROR_SHARING_VIOLATION));
        DeleteFileA(copy.c_str());
        // A rename over it fails while it is open, whatever the sharing.
        CHECK(ErrorOf(MoveFileExA(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING)) == ERROR_ACCESS_DENIED);
        // Moved by name itself, it needs delete sharing.
        CHECK(ErrorOf(MoveFileExA(held.c_str(), copy.c_str(), MOVEFILE_REPLACE_EXISTING)) ==
              (c.deletable ? 0 : ERROR_SHARING_VIOLATION));
        if (c.deletable) MoveFileExA(copy.c_str(), held.c_str(), 0);
        CHECK(ErrorOf(DeleteFileA(held.c_str())) == (c.deletable ? 0 : ERROR_SHARING_VIOLATION));
        CloseHandle(holder);
        DeleteFileA(held.c_str());
        DeleteFileA(other.c_str());
        DeleteFileA(copy.c_str());
    }
}

// `full` is a folder on a file system of 64 KiB, empty.
void FullDisk(const std::string& work, const std::string& full) {
    const std::string target = full + "\\w.bin";
    const HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE);
    const std::string bytes(100000, 'y');
    DWORD count = 12345;
    // The write that meets the end succeeds with what fitted; the next one fails.
    CHECK(WriteFile(file, bytes.data(), 100000, &count, nullptr) && count > 0 && count < 100000);
    CHECK(GetFileSize(file, nullptr) == count);
    count = 12345;
    CHECK(ErrorOf(WriteFile(file, bytes.data(), 10, &count, nullptr)) == ERROR_DISK_FULL && count == 0);
    CloseHandle(file);
    DeleteFileA(target.c_str());
    // A copy that the disk cuts leaves its part, read-only as its source, which a plain delete
    // cannot remove.
    const std::string source = work + "\\big.bin", copy = full + "\\c.bin";
    Put(source, 100000);
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY);
    CHECK(ErrorOf(CopyFileA(source.c_str(), copy.c_str(), TRUE)) == ERROR_DISK_FULL);
    const DWORD left = SizeOf(copy);
    CHECK(left > 0 && left < 100000);
    CHECK((GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
    CHECK(ErrorOf(DeleteFileA(copy.c_str())) == ERROR_ACCESS_DENIED);
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy.c_str());
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(source.c_str());
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: partialprobe WORK-FOLDER [FULL-DISK-FOLDER]\n");
        return 2;
    }
    HeldFiles(argv[1]);
    if (argc > 2) FullDisk(argv[1], argv[2]);
    return ProbeVerdict("partial effects");
}
