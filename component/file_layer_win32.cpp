// The file layer over ReadFile and WriteFile, for the win32 build: one call per block,
// where the C runtime would split every transfer into 4 KB pieces.
#ifdef _WIN32
#include "component/file_layer.h"

#include <windows.h>

#include <cstring>

#include "component/scratch.h"

namespace {
constexpr DWORD kMostAtOnce = DWORD(1) << 30;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED o = {};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}
}  // namespace

LayerFile::~LayerFile() { Close(); }

bool LayerFile::Open(const char* path, Mode mode) {
    Close();
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
    if (mode == Mode::Update) access = GENERIC_READ | GENERIC_WRITE;
    if (mode == Mode::CreateNew) access = GENERIC_WRITE, disposition = CREATE_NEW;
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool LayerFile::ReadAt(uint64_t offset, void* buffer, size_t length) {
    if (!IsOpen()) return false;
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        DWORD want = length < kMostAtOnce ? DWORD(length) : kMostAtOnce, got = 0;
        OVERLAPPED o = At(offset);
        if (!ReadFile(AsHandle(handle_), at, want, &got, &o) || got == 0) return false;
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
        OVERLAPPED o = At(offset);
        if (!WriteFile(AsHandle(handle_), at, want, &put, &o) || put == 0) return false;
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

int LayerFile::CopyFrom(LayerFile&, uint64_t, uint64_t, uint64_t) { return 0; }

bool LayerFile::Size(uint64_t& size) {
    LARGE_INTEGER s;
    if (!IsOpen() || !GetFileSizeEx(AsHandle(handle_), &s) || s.QuadPart < 0) return false;
    size = uint64_t(s.QuadPart);
    return true;
}

bool LayerFile::Truncate(uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    return IsOpen() && SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN) &&
           SetEndOfFile(AsHandle(handle_));
}

bool LayerFile::Close() {
    if (!IsOpen()) return true;
    HANDLE h = AsHandle(handle_);
    handle_ = kClosed;
    return CloseHandle(h) != 0;
}

bool ReplaceWithFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveLayerFile(const char* path) { return DeleteFileA(path) != 0; }

uint32_t LayerProcessNumber() { return uint32_t(GetCurrentProcessId()); }
#endif
