// The file calls over POSIX, for the native build.
#ifndef _WIN32
#define _FILE_OFFSET_BITS 64
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "component/file_calls.h"
#include "component/file_layer.h"

namespace layer_os {
FILE_LAYER_CALLS(FILE_LAYER_DECLARE_CALL)

namespace {
// off_t is signed, so a larger offset would turn negative in the casts below; callers refuse it
// with -1 before any system call.
bool Beyond(uint64_t offset) {
    return offset > uint64_t(INT64_MAX);
}
}  // namespace

intptr_t openFile(const char* path, LayerOpenMode mode) {
    int flags = O_RDONLY;
    if (mode == LayerOpenMode::Update) flags = O_RDWR;
    // O_EXCL makes the open fail when the path already exists, so an existing file is not
    // overwritten. The descriptor is write-only: readAt on it fails.
    if (mode == LayerOpenMode::CreateNew) flags = O_WRONLY | O_CREAT | O_EXCL;
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? kLayerNoFile : fd;
}

// A short count is passed on as it is, and 0 means end of file; LayerFile::ReadAt loops over the
// first and fails on the second.
int64_t readAt(intptr_t file, uint64_t offset, void* buffer, size_t length) {
    if (Beyond(offset)) return -1;
    ssize_t got;
    do got = ::pread(int(file), buffer, length, off_t(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

int64_t writeAt(intptr_t file, uint64_t offset, const void* buffer, size_t length) {
    if (Beyond(offset)) return -1;
    ssize_t put;
    do put = ::pwrite(int(file), buffer, length, off_t(offset));
    while (put < 0 && errno == EINTR);
    return put;
}

int64_t writeGathered(intptr_t file, uint64_t offset, const LayerPiece* pieces, size_t count) {
    if (Beyond(offset)) return -1;
    constexpr size_t kMostPieces = 64;
    iovec v[kMostPieces];
    // Pieces past the 64th wait for the next call: with 100 short pieces, one full write takes 64,
    // and LayerFile::WriteGathered comes back with the other 36.
    const size_t n = std::min(count, kMostPieces);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        // The most bytes of one transfer: what lies past it is the next call's.
        const size_t take = std::min(pieces[i].length, kLayerMostAtOnce - total);
        v[i].iov_base = const_cast<void*>(pieces[i].bytes);
        v[i].iov_len = take;
        total += take;
    }
    ssize_t put;
    do put = ::pwritev(int(file), v, int(n), off_t(offset));
    while (put < 0 && errno == EINTR);
    return put;
}

int64_t copyInKernel(intptr_t source, uint64_t from, intptr_t destination, uint64_t to, uint64_t length) {
    if (Beyond(from) || Beyond(to)) return -1;
    // Given by pointer, the offsets leave both descriptors' own positions alone. Their updated
    // values are dropped, as CopyInKernel advances by the returned count.
    loff_t inAt = loff_t(from), outAt = loff_t(to);
    ssize_t got;
    do got = ::copy_file_range(int(source), &inAt, int(destination), &outAt, size_t(length), 0);
    while (got < 0 && errno == EINTR);
    // 0 sends the caller to another way of copying, but only before the first bytes; CopyInKernel
    // turns a later 0 into a failure.
    if (got < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) return 0;
    // Nothing copied where bytes were asked for: the source ended early.
    return got > 0 ? got : -1;
}

int fileSize(intptr_t file, uint64_t* size) {
    struct stat st;
    if (::fstat(int(file), &st) != 0 || st.st_size < 0) return 0;
    *size = uint64_t(st.st_size);
    return 1;
}

int sameFile(intptr_t file, intptr_t other) {
    struct stat a, b;
    // Device and inode together identify a file, so two hard links to it compare equal. A failed
    // fstat also gives 0.
    return ::fstat(int(file), &a) == 0 && ::fstat(int(other), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int setFileSize(intptr_t file, uint64_t size) {
    return !Beyond(size) && ::ftruncate(int(file), off_t(size)) == 0;
}

int closeFile(intptr_t file) {
    return ::close(int(file)) == 0;
}

// POSIX renames by name only.
int renameOpenFile(intptr_t, const char*) {
    // 0 makes LayerFile::CloseAs go on to replaceFile once the file is closed.
    return 0;
}

int replaceFile(const char* from, const char* to, int) {
    // The wait flag is ignored: rename replaces a target even while others hold it open.
    return std::rename(from, to) == 0;
}

int removeFile(const char* path) {
    return ::unlink(path) == 0;
}
}  // namespace layer_os

const FileLayerCalls kDefaultFileCalls = {FILE_LAYER_CALLS(FILE_LAYER_TABLE_FUNCTION)};
// LayerFile makes its calls through this writable copy, so a changed entry takes effect at the
// next call.
FileLayerCalls g_fileCalls = kDefaultFileCalls;

uint32_t LayerProcessNumber() {
    return uint32_t(::getpid());
}
#endif
