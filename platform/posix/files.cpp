// Files and folders with the Win32 rules the logic relies on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "backend.h"

namespace {

struct PosixFile {
    int fd;
};

// A name that opens as written is the name: its letters are looked for in the
// folder only when it does not. A file that another program holds does not open.
int OpenForReading(const char* path, struct stat* st) {
    std::string opened = PosixSlashPath(path);
    int fd = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string mapped = PosixMatchLetters(opened);
        if (mapped == opened) return -1;
        opened = mapped;
        fd = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
    }
    // Opening a folder as a file fails on the platform.
    if (::fstat(fd, st) != 0 || S_ISDIR(st->st_mode) || PosixIsHeld(opened)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Counts the bytes written in *written, when given.
bool WriteAll(int fd, const char* data, size_t size, uint32_t* written = nullptr) {
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        if (written) *written += static_cast<uint32_t>(n);
    }
    return true;
}

// Copies `in` to `out` from where both stand, counting the bytes in *copied. The kernel
// moves them, as cp does; where it cannot for these two files, they pass through a block
// of this process.
bool CopyContents(int in, int out, uint64_t* copied) {
    bool inKernel = true;
    for (;;) {
        if (inKernel) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                *copied += uint64_t(n);
                continue;
            }
            if (n == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
            inKernel = false;  // nothing was moved by the failed call: go on by blocks
        }
        char block[65536];
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, block, static_cast<size_t>(n))) return false;
        *copied += uint64_t(n);
    }
}

}  // namespace

FileHandle posix::openFile(const char* path, FileMode mode) {
    if (!path || !*path) return nullptr;
    int fd;
    if (mode == FILE_CREATE_WRITE) {
        if (!PosixNameCanBeMade(path)) return nullptr;
        const std::string mapped = PosixMapPath(path);
        struct stat st;
        if (::stat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
        if (PosixIsHeld(mapped)) return nullptr;  // left as it was
        fd = ::open(mapped.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else if (mode == FILE_OPEN_READ) {
        struct stat st;
        fd = OpenForReading(path, &st);
    } else {
        return nullptr;
    }
    if (fd < 0) return nullptr;
    PosixFile* file = new (std::nothrow) PosixFile{fd};
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    PosixHandleOpened();
    return file;
}

int posix::readFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* got) {
    if (got) *got = 0;
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (!file || (!buffer && size)) return 0;
    uint32_t total = 0;
    while (total < size) {
        ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;  // end of file: success with fewer bytes
        total += static_cast<uint32_t>(n);
    }
    if (got) *got = total;
    return 1;
}

// As the platform does on a full disk: a write that the disk cuts succeeds with
// the count of the bytes that fit; the next one fails, having written nothing.
int posix::writeFile(FileHandle handle, const void* data, uint32_t size, uint32_t* written) {
    if (written) *written = 0;
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (!file || (!data && size)) return 0;
    uint32_t count = 0;
    const bool whole = WriteAll(file->fd, static_cast<const char*>(data), size, &count);
    if (written) *written = count;
    return whole || count > 0 ? 1 : 0;
}

int posix::seekFile(FileHandle handle, uint32_t offset) {
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (!file) return 0;
    return ::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset) ? 1 : 0;
}

int posix::fileSize(FileHandle handle, uint32_t* size) {
    PosixFile* file = static_cast<PosixFile*>(handle);
    struct stat st;
    if (!file || !size || ::fstat(file->fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > UINT32_MAX) return 0;
    *size = static_cast<uint32_t>(st.st_size);
    return 1;
}

int posix::truncateFile(FileHandle handle, uint32_t size) {
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (!file) return 0;
    int result;
    do result = ::ftruncate(file->fd, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result != 0) return 0;
    return ::lseek(file->fd, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size) ? 1 : 0;
}

int posix::fileIdentity(FileHandle handle, FileIdentity* identity) {
    PosixFile* file = static_cast<PosixFile*>(handle);
    struct stat st;
    if (!file || !identity || ::fstat(file->fd, &st) != 0) return 0;
    identity->volume = uint64_t(st.st_dev);
    identity->index = uint64_t(st.st_ino);
    return 1;
}

int posix::closeFile(FileHandle handle) {
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (!file) return 0;
    int ok = ::close(file->fd) == 0 ? 1 : 0;
    delete file;
    PosixHandleClosed();
    return ok;
}

// Fails when the destination exists (it is then left untouched). The copy keeps
// the source's permission bits, as the platform keeps its attributes, but for the
// owner's write bit, which it always has.
int posix::copyFileNoOverwrite(const char* source, const char* destination) {
    if (!source || !destination || !*source || !*destination) return 0;
    if (!PosixNameCanBeMade(destination)) return 0;
    struct stat st;
    int in = OpenForReading(source, &st);
    if (in < 0) return 0;
    const std::string to = PosixMapPath(destination);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    // The copy is a new file: its size is what was written to it. A copy shorter
    // than its source is no copy.
    uint64_t copied = 0;
    bool ok = CopyContents(in, out, &copied) && copied == uint64_t(st.st_size);
    if (ok) {
        // Writable for its owner whatever the source was, so that its document
        // can replace it and an abort can delete it.
        ::fchmod(out, (st.st_mode & 07777) | S_IWUSR);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) ::unlink(to.c_str());  // no half copy left behind
    return ok ? 1 : 0;
}

// A file whose owner-write bit is clear counts as read-only and stays, and so
// does one that another program holds; a folder (or a link to one) is not a
// file. A link to a file is deleted itself.
int posix::deleteFile(const char* path) {
    if (!path || !*path) return 0;
    std::string mapped = PosixMapPath(path);
    struct stat link;
    if (::lstat(mapped.c_str(), &link) != 0) return 0;
    if (S_ISDIR(link.st_mode)) return 0;
    if (S_ISLNK(link.st_mode)) {
        struct stat target;
        if (::stat(mapped.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return 0;
    } else if (!(link.st_mode & S_IWUSR) || PosixIsHeld(mapped)) {
        return 0;
    }
    return ::unlink(mapped.c_str()) == 0 ? 1 : 0;
}
