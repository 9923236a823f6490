// The file calls over ReadFile and WriteFile, for the win32 build: one call per block,
// where the C runtime would split every transfer into 4 KB pieces.
#ifdef _WIN32
#include <windows.h>

#include <cstring>

#include "component/file_calls.h"
#include "component/file_layer.h"
#include "component/scratch.h"

namespace layer_os {
FILE_LAYER_CALLS(FILE_LAYER_DECLARE_CALL)

namespace {
HANDLE AsHandle(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// Looked up when first needed: Windows XP has no SetFileInformationByHandle, and a DLL that
// imports it does not load there at all. Without it a rename goes through MoveFileExA.
using SetInformationCall = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
SetInformationCall SetInformationByHandle() {
    static const SetInformationCall call = reinterpret_cast<SetInformationCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
    return call;
}

// The handle's own position, then a plain transfer: a transfer given an OVERLAPPED costs
// one more round trip to the wineserver under Wine (its completion), every call.
bool Seek(intptr_t h, uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    return offset <= uint64_t(INT64_MAX) && SetFilePointerEx(AsHandle(h), at, nullptr, FILE_BEGIN);
}

// Another program may hold the target open for a moment (a scanner or an indexer reading the
// copy just written, a preview): Windows refuses to replace an open file, so the replacement
// is tried again for about a second before it is refused. Either way the target keeps what
// it held until the one step that replaces it.
constexpr DWORD kRetryForMs = 1000;
constexpr DWORD kRetryPauseMs = 25;

bool HeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

template <typename Attempt>
bool Retried(Attempt attempt) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (attempt()) return true;
        if (!HeldByAnother(GetLastError()) || GetTickCount() - start >= kRetryForMs) return false;
        Sleep(kRetryPauseMs);
    }
}

bool MoveOnce(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
}  // namespace

intptr_t openFile(const char* path, LayerOpenMode mode) {
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
    if (mode == LayerOpenMode::Update) access = GENERIC_READ | GENERIC_WRITE;
    // A new file may be renamed through its own handle (renameOpenFile), which needs DELETE.
    if (mode == LayerOpenMode::CreateNew) access = GENERIC_WRITE | DELETE, disposition = CREATE_NEW;
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kLayerNoFile : reinterpret_cast<intptr_t>(h);
}

int64_t readAt(intptr_t file, uint64_t offset, void* buffer, size_t length) {
    DWORD got = 0;
    if (!Seek(file, offset)) return -1;
    const BOOL ok = ReadFile(AsHandle(file), buffer, DWORD(length), &got, nullptr);
    return ok ? int64_t(got) : -1;
}

int64_t writeAt(intptr_t file, uint64_t offset, const void* buffer, size_t length) {
    DWORD put = 0;
    if (!Seek(file, offset)) return -1;
    const BOOL ok = WriteFile(AsHandle(file), buffer, DWORD(length), &put, nullptr);
    return ok ? int64_t(put) : -1;
}

// Small pieces are gathered into one call, as every call costs under Wine; a large piece
// is its own call, where gathering would cost a copy of it.
int64_t writeGathered(intptr_t file, uint64_t offset, const LayerPiece* pieces, size_t count) {
    constexpr size_t kGatherMost = 256u << 10;
    size_t total = 0;
    for (size_t i = 0; i < count && total <= kGatherMost; ++i) total += pieces[i].length;
    if (count == 1 || total > kGatherMost)
        return writeAt(file, offset, pieces[0].bytes,
                       pieces[0].length < kLayerMostAtOnce ? pieces[0].length : kLayerMostAtOnce);
    uint8_t* block = ScratchBuffer(kScratchBlock, total);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(block + at, pieces[i].bytes, pieces[i].length);
        at += pieces[i].length;
    }
    return writeAt(file, offset, block, total);
}

int64_t copyInKernel(intptr_t, uint64_t, intptr_t, uint64_t, uint64_t) {
    return 0;
}

int fileSize(intptr_t file, uint64_t* size) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(AsHandle(file), &s) || s.QuadPart < 0) return 0;
    *size = uint64_t(s.QuadPart);
    return 1;
}

int sameFile(intptr_t file, intptr_t other) {
    BY_HANDLE_FILE_INFORMATION a, b;
    return GetFileInformationByHandle(AsHandle(file), &a) && GetFileInformationByHandle(AsHandle(other), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

int setFileSize(intptr_t file, uint64_t size) {
    return Seek(file, size) && SetEndOfFile(AsHandle(file));
}

int closeFile(intptr_t file) {
    return CloseHandle(AsHandle(file)) != 0;
}

// Renamed through the open handle: under Wine MoveFileExA opens the file again by its name
// first, which cost about a third of a copy of a small page. A path that this cannot name
// (a network path, a long one) goes by name.
int renameOpenFile(intptr_t file, const char* target) {
    constexpr DWORD kPrefix = 4;  // \??\ before a drive path makes it an NT path
    struct {
        FILE_RENAME_INFO info;
        wchar_t room[MAX_PATH + 8];
    } rename = {};
    wchar_t wide[MAX_PATH];
    wchar_t* name = rename.info.FileName;
    const SetInformationCall setInformation = SetInformationByHandle();
    if (setInformation == nullptr || MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target, -1, wide, MAX_PATH) <= 0)
        return 0;
    const DWORD length = GetFullPathNameW(wide, MAX_PATH, name + kPrefix, nullptr);
    if (length <= 2 || length >= MAX_PATH || name[kPrefix + 1] != L':') return 0;
    CopyMemory(name, L"\\??\\", kPrefix * sizeof(wchar_t));
    rename.info.ReplaceIfExists = TRUE;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = (kPrefix + length) * sizeof(wchar_t);
    if (Retried([&] { return setInformation(AsHandle(file), FileRenameInfo, &rename, sizeof rename) != 0; })) return 1;
    return HeldByAnother(GetLastError()) ? -1 : 0;
}

int replaceFile(const char* from, const char* to, int wait) {
    return wait ? Retried([&] { return MoveOnce(from, to); }) : MoveOnce(from, to);
}

int removeFile(const char* path) {
    return DeleteFileA(path) != 0;
}
}  // namespace layer_os

const FileLayerCalls kDefaultFileCalls = {FILE_LAYER_CALLS(FILE_LAYER_TABLE_FUNCTION)};
FileLayerCalls g_fileCalls = kDefaultFileCalls;

uint32_t LayerProcessNumber() {
    return uint32_t(GetCurrentProcessId());
}
#endif
