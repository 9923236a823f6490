// The file layer over ReadFile and WriteFile, for the win32 build: one call per block,
// where the C runtime would split every transfer into 4 KB pieces.
#ifdef _WIN32
#include "component/file_layer.h"

#include <windows.h>

#include <cstring>

#include "component/scratch.h"

namespace {
constexpr DWORD kMostAtOnce = DWORD(1) << 30;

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

LayerFile::~LayerFile() {
    Close();
}

bool LayerFile::Open(const char* path, Mode mode) {
    Close();
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
    if (mode == Mode::Update) access = GENERIC_READ | GENERIC_WRITE;
    // A new file may be renamed through its own handle (CloseAs), which needs DELETE.
    if (mode == Mode::CreateNew) access = GENERIC_WRITE | DELETE, disposition = CREATE_NEW;
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool LayerFile::ReadAt(uint64_t offset, void* buffer, size_t length) {
    if (!IsOpen()) return false;
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        DWORD want = length < kMostAtOnce ? DWORD(length) : kMostAtOnce, got = 0;
        if (!Seek(handle_, offset) || !ReadFile(AsHandle(handle_), at, want, &got, nullptr) || got == 0) return false;
        at += got;
        offset += got;
        length -= got;
    }
    return true;
}

bool LayerFile::WriteAt(uint64_t offset, const void* buffer, size_t length) {
    if (!IsOpen()) return false;
    auto* at = static_cast<const unsigned char*>(buffer);
    while (length > 0) {
        DWORD want = length < kMostAtOnce ? DWORD(length) : kMostAtOnce, put = 0;
        if (!Seek(handle_, offset) || !WriteFile(AsHandle(handle_), at, want, &put, nullptr) || put == 0) return false;
        at += put;
        offset += put;
        length -= put;
    }
    return true;
}

// Small pieces are gathered into one call, as every call costs under Wine; a large piece
// is its own call, where gathering would cost a copy of it.
bool LayerFile::WriteGathered(uint64_t offset, const LayerPiece* pieces, size_t count) {
    constexpr size_t kGatherMost = 256u << 10;
    size_t total = 0;
    for (size_t i = 0; i < count && total <= kGatherMost; ++i) total += pieces[i].length;
    if (count > 1 && total <= kGatherMost) {
        uint8_t* block = ScratchBuffer(kScratchBlock, total);
        size_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(block + at, pieces[i].bytes, pieces[i].length);
            at += pieces[i].length;
        }
        return WriteAt(offset, block, total);
    }
    for (size_t i = 0; i < count; ++i) {
        if (!WriteAt(offset, pieces[i].bytes, pieces[i].length)) return false;
        offset += pieces[i].length;
    }
    return true;
}

int LayerFile::CopyFrom(LayerFile&, uint64_t, uint64_t, uint64_t) {
    return 0;
}

bool LayerFile::Size(uint64_t& size) {
    LARGE_INTEGER s;
    if (!IsOpen() || !GetFileSizeEx(AsHandle(handle_), &s) || s.QuadPart < 0) return false;
    size = uint64_t(s.QuadPart);
    return true;
}

bool LayerFile::Truncate(uint64_t size) {
    return IsOpen() && Seek(handle_, size) && SetEndOfFile(AsHandle(handle_));
}

bool LayerFile::Close() {
    if (!IsOpen()) return true;
    HANDLE h = AsHandle(handle_);
    handle_ = kClosed;
    return CloseHandle(h) != 0;
}

// Renamed through the open handle: under Wine MoveFileExA opens the file again by its name
// first, which cost about a third of a copy of a small page. A path that this cannot name
// (a network path, a long one) goes through MoveFileExA.
bool LayerFile::CloseAs(const char* path, const char* target) {
    if (!IsOpen()) return false;
    constexpr DWORD kPrefix = 4;  // \??\ before a drive path makes it an NT path
    struct {
        FILE_RENAME_INFO info;
        wchar_t room[MAX_PATH + 8];
    } rename = {};
    wchar_t wide[MAX_PATH];
    wchar_t* name = rename.info.FileName;
    bool renamed = false, held = false;
    const SetInformationCall setInformation = SetInformationByHandle();
    if (setInformation != nullptr &&
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target, -1, wide, MAX_PATH) > 0) {
        const DWORD length = GetFullPathNameW(wide, MAX_PATH, name + kPrefix, nullptr);
        if (length > 2 && length < MAX_PATH && name[kPrefix + 1] == L':') {
            CopyMemory(name, L"\\??\\", kPrefix * sizeof(wchar_t));
            rename.info.ReplaceIfExists = TRUE;
            rename.info.RootDirectory = nullptr;
            rename.info.FileNameLength = (kPrefix + length) * sizeof(wchar_t);
            renamed = Retried(
                [&] { return setInformation(AsHandle(handle_), FileRenameInfo, &rename, sizeof rename) != 0; });
            held = !renamed && HeldByAnother(GetLastError());
        }
    }
    const bool closed = Close();
    // Renamed, the whole file is in place: every write had succeeded before. A target held
    // past the wait is tried once more by name, without a second wait.
    if (renamed) return true;
    if (!closed) return false;
    return held ? MoveOnce(path, target) : ReplaceWithFile(path, target);
}

bool ReplaceWithFile(const char* from, const char* to) {
    return Retried([&] { return MoveOnce(from, to); });
}

bool RemoveLayerFile(const char* path) {
    return DeleteFileA(path) != 0;
}

uint32_t LayerProcessNumber() {
    return uint32_t(GetCurrentProcessId());
}
#endif
