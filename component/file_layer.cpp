// The file layer's loops over the table of file calls, the same in both builds: exact
// transfers carried on where a short one stopped, and the copy inside the OS.
#include "component/file_layer.h"

#include <algorithm>

LayerFile::~LayerFile() {
    Close();
}

bool LayerFile::Open(const char* path, Mode mode) {
    Close();
    handle_ = g_fileCalls.openFile(path, mode);
    return IsOpen();
}

bool LayerFile::ReadAt(uint64_t offset, void* buffer, size_t length) {
    if (!IsOpen()) return false;
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const int64_t got = g_fileCalls.readAt(handle_, offset, at, std::min(length, kLayerMostAtOnce));
        if (got <= 0) return false;
        at += got;
        offset += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

bool LayerFile::WriteAt(uint64_t offset, const void* buffer, size_t length) {
    if (!IsOpen()) return false;
    auto* at = static_cast<const unsigned char*>(buffer);
    while (length > 0) {
        const int64_t put = g_fileCalls.writeAt(handle_, offset, at, std::min(length, kLayerMostAtOnce));
        if (put <= 0) return false;
        at += put;
        offset += uint64_t(put);
        length -= size_t(put);
    }
    return true;
}

bool LayerFile::WriteGathered(uint64_t offset, const LayerPiece* pieces, size_t count) {
    if (!IsOpen()) return false;
    while (count > 0) {
        if (pieces->length == 0) {
            ++pieces, --count;
            continue;
        }
        const int64_t put = g_fileCalls.writeGathered(handle_, offset, pieces, count);
        if (put <= 0) return false;
        uint64_t done = uint64_t(put);
        offset += done;
        for (; count > 0 && done >= pieces->length; ++pieces, --count) done -= pieces->length;
        // After a short write, the rest of the piece it stopped in on its own.
        if (done > 0) {
            const size_t rest = pieces->length - size_t(done);
            if (!WriteAt(offset, static_cast<const char*>(pieces->bytes) + done, rest)) return false;
            offset += rest;
            ++pieces, --count;
        }
    }
    return true;
}

namespace {
// The copy inside the OS until done: 1, 0 when the OS cannot do it for these files (nothing
// was written), -1 on a failure.
int CopyInKernel(intptr_t in, intptr_t out, uint64_t from, uint64_t to, uint64_t length) {
    bool started = false;
    while (length > 0) {
        const int64_t got = g_fileCalls.copyInKernel(in, from, out, to, std::min<uint64_t>(length, kLayerMostAtOnce));
        if (got == 0 && !started) return 0;
        if (got <= 0) return -1;
        started = true;
        from += uint64_t(got);
        to += uint64_t(got);
        length -= uint64_t(got);
    }
    return 1;
}

// From a 64 KiB boundary of the destination on, the kernel's copy fills the file's cache
// in large pieces; from anywhere else in pages of 4 KiB, about a third slower.
constexpr uint64_t kCopyAlignment = 65536;
}  // namespace

// The part before the destination's next 64 KiB boundary goes through memory, after
// the kernel has copied the rest, so that nothing is written when the kernel cannot.
int LayerFile::CopyFrom(LayerFile& source, uint64_t from, uint64_t to, uint64_t length) {
    if (!IsOpen() || !source.IsOpen()) return -1;
    const uint64_t head = (kCopyAlignment - to % kCopyAlignment) % kCopyAlignment;
    if (head == 0 || head >= length) return CopyInKernel(source.handle_, handle_, from, to, length);
    const int copied = CopyInKernel(source.handle_, handle_, from + head, to + head, length - head);
    if (copied <= 0) return copied;
    unsigned char block[kCopyAlignment];
    return source.ReadAt(from, block, size_t(head)) && WriteAt(to, block, size_t(head)) ? 1 : -1;
}

bool LayerFile::Size(uint64_t& size) {
    return IsOpen() && g_fileCalls.fileSize(handle_, &size) != 0;
}

bool LayerFile::SameFileAs(const LayerFile& other) const {
    return IsOpen() && other.IsOpen() && g_fileCalls.sameFile(handle_, other.handle_) == 1;
}

bool LayerFile::Truncate(uint64_t size) {
    return IsOpen() && size <= uint64_t(INT64_MAX) && g_fileCalls.setFileSize(handle_, size) != 0;
}

bool LayerFile::Close() {
    if (!IsOpen()) return true;
    const intptr_t file = handle_;
    handle_ = kLayerNoFile;
    return g_fileCalls.closeFile(file) != 0;
}

// Renamed, the whole file is in place: every write had succeeded before. A target held
// past the wait is tried once more by name, without a second wait.
bool LayerFile::CloseAs(const char* path, const char* target) {
    if (!IsOpen()) return false;
    const int renamed = g_fileCalls.renameOpenFile(handle_, target);
    const bool closed = Close();
    if (renamed == 1) return true;
    if (!closed) return false;
    return g_fileCalls.replaceFile(path, target, renamed == 0) != 0;
}

bool ReplaceWithFile(const char* from, const char* to) {
    return g_fileCalls.replaceFile(from, to, 1) != 0;
}

bool RemoveLayerFile(const char* path) {
    return g_fileCalls.removeFile(path) != 0;
}
