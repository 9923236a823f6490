// A crash at a chosen call, for the crash tests: SALVENOR_CRASH_AT=K ends the process with
// SIGKILL right after the K-th call that changes a file (of the platform table or of the
// component's file calls); K/part ends it in the middle of that call instead, after the part
// of its effect that a kill may leave; K/before, right before it. SALVENOR_CRASH_LOG=PATH
// lists every such call as it is made ("number operation path part|whole"), so that a first
// run tells how many there are and which have a part.
//
// The parts: a write or a copy inside the OS stopped at a page of the file (the kernel moves
// a write page by page, and a kill between two pages leaves the first; one within a page is
// whole or not made); a file copy stopped half way; a settings file emptied and half written
// again, as the platform's profile write does it; a settings file replaced whole left as it
// was, with its new file half written beside it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "backend.h"
#include "component/file_calls.h"
#include "posix/posix_host.h"

namespace {

PlatformOps platformBelow;
FileLayerCalls filesBelow;
long crashAt = 0;
enum class CrashWhen { After, InPart, Before } crashWhen = CrashWhen::After;
long changes = 0;
int logFd = -1;
std::map<FileHandle, std::string> platformPaths;
std::map<FileHandle, uint64_t> platformAt;  // each open file's position
std::map<intptr_t, std::string> componentPaths;

std::string Mapped(const char* path) {
    return path ? PosixMapPath(path) : "";
}

// Ends the process as a kill would: nothing more reaches any file.
[[noreturn]] void Die() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

// Counts one call that changes `path`; true when it is the one to crash in, in part.
bool Change(const char* operation, const std::string& path, bool hasPart) {
    ++changes;
    if (logFd >= 0) {
        // Room for the whole line, however long the path: the runner reads every field back.
        std::string line(std::strlen(operation) + path.size() + 40, '\0');
        const int n = std::snprintf(&line[0], line.size(), "%ld %s %s %s\n", changes, operation, path.c_str(),
                                    hasPart ? "part" : "whole");
        if (n > 0 && ::write(logFd, line.data(), std::min(size_t(n), line.size() - 1)) < 0) logFd = -1;
    }
    if (changes == crashAt && crashWhen == CrashWhen::Before) Die();
    return changes == crashAt && crashWhen == CrashWhen::InPart;
}

void AfterChange() {
    if (changes == crashAt) Die();
}

// A call whose effect is whole or none: the crash comes after it.
template <typename Call>
auto Whole(const char* operation, const std::string& path, Call call) {
    Change(operation, path, false);
    const auto result = call();
    AfterChange();
    return result;
}

// A file's bytes; none for a folder or what cannot be read (no stream: its read of a
// folder throws).
std::string Bytes(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[65536];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0) bytes.append(block, size_t(n));
    ::close(fd);
    return bytes;
}

// The file emptied and given the first half of what it holds.
[[noreturn]] void CutToHalfAndDie(const std::string& path) {
    const std::string whole = Bytes(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0 && ::write(fd, whole.data(), whole.size() / 2) < 0) Die();
    Die();
}

int WriteProfileString(const char* section, const char* key, const char* value, const char* file) {
    const std::string path = Mapped(file);
    const bool part = Change("writeProfileString", path, true);
    const bool existed = part && ::access(path.c_str(), F_OK) == 0;
    const std::string old = part ? Bytes(path) : std::string();
    const int result = platformBelow.writeProfileString(section, key, value, file);
    // A write refused before it touched the file (a folder, a held or unreadable file) has no
    // middle to stop in: a kill there leaves the file as it was.
    if (part && !result && existed == (::access(path.c_str(), F_OK) == 0) && Bytes(path) == old) Die();
    // The platform empties the file, then writes it again from its start.
    if (part) CutToHalfAndDie(path);
    AfterChange();
    return result;
}

// The settings file replaced whole: a new file beside it that takes its place. A kill in the
// middle leaves the file as it was (or no file, where there was none), and the new file
// beside it half written.
ProfileReplacement ReplaceProfileString(const char* section, const char* key, const char* value, const char* file) {
    const std::string path = Mapped(file);
    const bool part = Change("replaceProfileString", path, true);
    const std::string old = part ? Bytes(path) : std::string();
    const bool existed = part && ::access(path.c_str(), F_OK) == 0;
    const ProfileReplacement result = platformBelow.replaceProfileString(section, key, value, file);
    if (part && result == PROFILE_REPLACED) {
        const std::string whole = Bytes(path);
        const size_t slash = path.rfind('/') + 1;
        std::string spare = path.substr(0, slash) + "." + path.substr(slash) + ".XXXXXX";
        const int fd = ::mkstemp(&spare[0]);
        if (fd >= 0 && ::write(fd, whole.data(), whole.size() / 2) < 0) Die();
        const int back = existed ? ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : -1;
        if (back >= 0 && ::write(back, old.data(), old.size()) < 0) Die();
        if (!existed) ::unlink(path.c_str());
    }
    if (part) Die();
    AfterChange();
    return result;
}

FileHandle OpenFile(const char* path, FileMode mode) {
    auto open = [&] {
        FileHandle file = platformBelow.openFile(path, mode);
        if (file != nullptr) platformPaths[file] = Mapped(path), platformAt[file] = 0;
        return file;
    };
    return mode == FILE_CREATE_WRITE ? Whole("openFile", Mapped(path), open) : open();
}

int WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    const uint64_t part = PosixKilledPart(platformAt[file], size);
    if (Change("writeFile", platformPaths[file], part > 0))
        platformBelow.writeFile(file, data, uint32_t(part), written), Die();
    const int result = platformBelow.writeFile(file, data, size, written);
    if (result) platformAt[file] += written != nullptr ? *written : size;
    AfterChange();
    return result;
}

int SeekFile(FileHandle file, uint32_t offset) {
    const int result = platformBelow.seekFile(file, offset);
    if (result) platformAt[file] = offset;
    return result;
}

int TruncateFile(FileHandle file, uint32_t size) {
    const int result = Whole("truncateFile", platformPaths[file],
                             [&] { return platformBelow.truncateFile(file, size); });
    if (result) platformAt[file] = size;
    return result;
}

int CloseFile(FileHandle file) {
    platformPaths.erase(file);
    platformAt.erase(file);
    return platformBelow.closeFile(file);
}

int CopyFileNoOverwrite(const char* source, const char* destination) {
    const bool part = Change("copyFileNoOverwrite", Mapped(destination), true);
    const int result = platformBelow.copyFileNoOverwrite(source, destination);
    if (part && result) CutToHalfAndDie(Mapped(destination));
    if (part) Die();
    AfterChange();
    return result;
}

int DeleteFile(const char* path) {
    return Whole("deleteFile", Mapped(path), [&] { return platformBelow.deleteFile(path); });
}
int CreateFolder(const char* path) {
    return Whole("createFolder", Mapped(path), [&] { return platformBelow.createFolder(path); });
}
int RemoveFolder(const char* path) {
    return Whole("removeFolder", Mapped(path), [&] { return platformBelow.removeFolder(path); });
}

// The component's file calls; its paths are the OS's already.
intptr_t LayerOpen(const char* path, LayerOpenMode mode) {
    auto open = [&] {
        const intptr_t file = filesBelow.openFile(path, mode);
        if (file != kLayerNoFile) componentPaths[file] = path;
        return file;
    };
    return mode == LayerOpenMode::CreateNew ? Whole("component.openFile", path, open) : open();
}

int64_t LayerWriteAt(intptr_t file, uint64_t offset, const void* buffer, size_t length) {
    const uint64_t part = PosixKilledPart(offset, length);
    if (Change("component.writeAt", componentPaths[file], part > 0))
        filesBelow.writeAt(file, offset, buffer, size_t(part)), Die();
    const int64_t result = filesBelow.writeAt(file, offset, buffer, length);
    AfterChange();
    return result;
}

int64_t LayerWriteGathered(intptr_t file, uint64_t offset, const LayerPiece* pieces, size_t count) {
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) total += pieces[i].length;
    const uint64_t part = PosixKilledPart(offset, total);
    if (Change("component.writeGathered", componentPaths[file], part > 0)) {
        for (uint64_t left = part; left > 0; ++pieces) {
            const size_t take = size_t(std::min<uint64_t>(left, pieces->length));
            filesBelow.writeAt(file, offset, pieces->bytes, take);
            offset += take, left -= take;
        }
        Die();
    }
    const int64_t result = filesBelow.writeGathered(file, offset, pieces, count);
    AfterChange();
    return result;
}

int64_t LayerCopy(intptr_t source, uint64_t from, intptr_t destination, uint64_t to, uint64_t length) {
    const uint64_t part = PosixKilledPart(to, length);
    if (Change("component.copyInKernel", componentPaths[destination], part > 0))
        filesBelow.copyInKernel(source, from, destination, to, part), Die();
    const int64_t result = filesBelow.copyInKernel(source, from, destination, to, length);
    AfterChange();
    return result;
}

int LayerSetSize(intptr_t file, uint64_t size) {
    return Whole("component.setFileSize", componentPaths[file], [&] { return filesBelow.setFileSize(file, size); });
}
int LayerClose(intptr_t file) {
    componentPaths.erase(file);
    return filesBelow.closeFile(file);
}
int LayerReplace(const char* from, const char* to, int wait) {
    return Whole("component.replaceFile", to, [&] { return filesBelow.replaceFile(from, to, wait); });
}
int LayerRemove(const char* path) {
    return Whole("component.removeFile", path, [&] { return filesBelow.removeFile(path); });
}

void InstallPlatform() {
    platformBelow = g_platform;
    g_platform.writeProfileString = &WriteProfileString;
    g_platform.replaceProfileString = &ReplaceProfileString;
    g_platform.openFile = &OpenFile;
    g_platform.writeFile = &WriteFile;
    g_platform.seekFile = &SeekFile;
    g_platform.truncateFile = &TruncateFile;
    g_platform.closeFile = &CloseFile;
    g_platform.copyFileNoOverwrite = &CopyFileNoOverwrite;
    g_platform.deleteFile = &DeleteFile;
    g_platform.createFolder = &CreateFolder;
    g_platform.removeFolder = &RemoveFolder;
}

// renameOpenFile has no wrapper: natively it renames nothing, and the rename comes by replaceFile.
void InstallComponent() {
    filesBelow = g_fileCalls;
    g_fileCalls.openFile = &LayerOpen;
    g_fileCalls.writeAt = &LayerWriteAt;
    g_fileCalls.writeGathered = &LayerWriteGathered;
    g_fileCalls.copyInKernel = &LayerCopy;
    g_fileCalls.setFileSize = &LayerSetSize;
    g_fileCalls.closeFile = &LayerClose;
    g_fileCalls.replaceFile = &LayerReplace;
    g_fileCalls.removeFile = &LayerRemove;
}

}  // namespace

// The pages of the file up to the transfer's middle; 0 when it lies in one page.
uint64_t PosixKilledPart(uint64_t offset, uint64_t length) {
    constexpr uint64_t kPage = 4096;
    const uint64_t end = (offset + length / 2) / kPage * kPage;
    return end > offset ? end - offset : 0;
}

void PosixArmCrashPoint() {
    const char* at = std::getenv("SALVENOR_CRASH_AT");
    const char* log = std::getenv("SALVENOR_CRASH_LOG");
    if ((at == nullptr || *at == '\0') && (log == nullptr || *log == '\0')) return;
    if (at != nullptr) {
        char* end = nullptr;
        crashAt = std::strtol(at, &end, 10);
        if (end != nullptr && std::strcmp(end, "/part") == 0) crashWhen = CrashWhen::InPart;
        if (end != nullptr && std::strcmp(end, "/before") == 0) crashWhen = CrashWhen::Before;
    }
    if (log != nullptr && *log != '\0') logFd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    InstallPlatform();
    InstallComponent();
}
