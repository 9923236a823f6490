// The file layer over POSIX calls, for the native build.
#ifndef _WIN32
#define _FILE_OFFSET_BITS 64
#include "component/file_layer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace {
// One transfer is kept below 1 GiB; the loops carry on where a short one stopped.
constexpr size_t kMostAtOnce = size_t(1) << 30;
}  // namespace

LayerFile::~LayerFile() {
    Close();
}

bool LayerFile::Open(const char* path, Mode mode) {
    Close();
    int flags = O_RDONLY;
    if (mode == Mode::Update) flags = O_RDWR;
    if (mode == Mode::CreateNew) flags = O_WRONLY | O_CREAT | O_EXCL;
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool LayerFile::ReadAt(uint64_t offset, void* buffer, size_t length) {
    if (!IsOpen()) return false;
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        if (offset > uint64_t(INT64_MAX)) return false;
        ssize_t got = ::pread(int(handle_), at, length < kMostAtOnce ? length : kMostAtOnce, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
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
        if (offset > uint64_t(INT64_MAX)) return false;
        ssize_t put = ::pwrite(int(handle_), at, length < kMostAtOnce ? length : kMostAtOnce, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        offset += uint64_t(put);
        length -= size_t(put);
    }
    return true;
}

bool LayerFile::WriteGathered(uint64_t offset, const LayerPiece* pieces, size_t count) {
    if (!IsOpen()) return false;
    constexpr size_t kMostPieces = 64;
    iovec v[kMostPieces];
    while (count > 0) {
        size_t n = std::min(count, kMostPieces);
        for (size_t i = 0; i < n; ++i) {
            v[i].iov_base = const_cast<void*>(pieces[i].bytes);
            v[i].iov_len = pieces[i].length;
        }
        if (offset > uint64_t(INT64_MAX)) return false;
        ssize_t put = ::pwritev(int(handle_), v, int(n), off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        // After a short write, the rest of each piece on its own.
        size_t done = size_t(put);
        for (size_t i = 0; i < n; ++i) {
            size_t skip = std::min(done, pieces[i].length);
            done -= skip;
            if (skip < pieces[i].length &&
                !WriteAt(offset + skip, static_cast<const char*>(pieces[i].bytes) + skip, pieces[i].length - skip))
                return false;
            offset += pieces[i].length;
        }
        pieces += n;
        count -= n;
    }
    return true;
}

namespace {
// copy_file_range until done: 1, 0 when the OS cannot do it for these files (nothing
// was written), -1 on a failure.
int CopyInKernel(int in, int out, uint64_t from, uint64_t to, uint64_t length) {
    bool started = false;
    while (length > 0) {
        loff_t inAt = loff_t(from), outAt = loff_t(to);
        size_t want = size_t(std::min<uint64_t>(length, kMostAtOnce));
        ssize_t got = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && !started && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
            return 0;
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
    if (head == 0 || head >= length) return CopyInKernel(int(source.handle_), int(handle_), from, to, length);
    const int copied = CopyInKernel(int(source.handle_), int(handle_), from + head, to + head, length - head);
    if (copied <= 0) return copied;
    unsigned char block[kCopyAlignment];
    return source.ReadAt(from, block, size_t(head)) && WriteAt(to, block, size_t(head)) ? 1 : -1;
}

bool LayerFile::Size(uint64_t& size) {
    struct stat st;
    if (!IsOpen() || ::fstat(int(handle_), &st) != 0 || st.st_size < 0) return false;
    size = uint64_t(st.st_size);
    return true;
}

bool LayerFile::Truncate(uint64_t size) {
    if (!IsOpen() || size > uint64_t(INT64_MAX)) return false;
    return ::ftruncate(int(handle_), off_t(size)) == 0;
}

bool LayerFile::Close() {
    if (!IsOpen()) return true;
    int fd = int(handle_);
    handle_ = kClosed;
    return ::close(fd) == 0;
}

bool LayerFile::CloseAs(const char* path, const char* target) {
    return Close() && ReplaceWithFile(path, target);
}

bool ReplaceWithFile(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

bool RemoveLayerFile(const char* path) {
    return ::unlink(path) == 0;
}

uint32_t LayerProcessNumber() {
    return uint32_t(::getpid());
}
#endif
