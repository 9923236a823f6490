// Fault injection for the component's table of file calls (component/file_calls.h), with the
// platform table's countdown (CountdownEntry in fake_platform.h): armed with k, the k-th
// call fails with the failure value of its line. A transfer may also be cut: its k-th call
// moves only part of its bytes, then reports them (a short transfer) or fails (a full disk).
#pragma once

#include <algorithm>
#include <vector>

#include "component/file_calls.h"
#include "posix/posix_host.h"
#include "tests/unit/fake_platform.h"

template <>
struct LiveTable<FileLayerCalls> {
    static FileLayerCalls& Get() { return g_fileCalls; }
};

#define FILE_CALL_TRAITS(result, name, parameters, kind, failure) \
    template <> \
    struct OperationOf<&FileLayerCalls::name> { \
        static constexpr PlatformOperationKind value = kind == LAYER_CALL_RELEASES ? OPERATION_RELEASES \
                                                                                   : OPERATION_USES; \
        static result Failure() { return failure; } \
    };
FILE_LAYER_CALLS(FILE_CALL_TRAITS)
#undef FILE_CALL_TRAITS

// The live table put back as it was when the scope ends.
class FileCallsRestored {
public:
    FileCallsRestored() : saved_(g_fileCalls) {}
    ~FileCallsRestored() { g_fileCalls = saved_; }
    FileCallsRestored(const FileCallsRestored&) = delete;
    FileCallsRestored& operator=(const FileCallsRestored&) = delete;

private:
    FileLayerCalls saved_;
};

// How the k-th call of a transfer is cut: it moves the first half of its bytes, then gives
// their number (Short) or -1 (Failed).
enum class CutTransfer { Short, Failed };

struct TransferCut {
    static inline int cutAt = 0;
    static inline int calls = 0;
    static inline CutTransfer how = CutTransfer::Short;
    static inline FileLayerCalls real{};
    // The part that the k-th call moves, or `length` for every other call.
    static uint64_t Part(uint64_t length) { return ++calls == cutAt ? length / 2 : length; }
    static int64_t Result(uint64_t part, uint64_t length, int64_t moved) {
        return part == length || how == CutTransfer::Short || moved < 0 ? moved : -1;
    }
    static int64_t WriteAt(intptr_t file, uint64_t offset, const void* buffer, size_t length) {
        const uint64_t part = Part(length);
        if (part == 0 && length > 0) return Result(part, length, 0);
        return Result(part, length, real.writeAt(file, offset, buffer, size_t(part)));
    }
    static int64_t WriteGathered(intptr_t file, uint64_t offset, const LayerPiece* pieces, size_t count) {
        uint64_t total = 0;
        for (size_t i = 0; i < count; ++i) total += pieces[i].length;
        const uint64_t part = Part(total);
        if (part == total) return real.writeGathered(file, offset, pieces, count);
        if (part == 0) return Result(part, total, 0);
        std::vector<LayerPiece> some;
        for (uint64_t left = part; left > 0; ++pieces) {
            some.push_back({pieces->bytes, size_t(std::min<uint64_t>(left, pieces->length))});
            left -= some.back().length;
        }
        return Result(part, total, real.writeGathered(file, offset, some.data(), some.size()));
    }
    static int64_t CopyInKernel(intptr_t source, uint64_t from, intptr_t destination, uint64_t to, uint64_t length) {
        const uint64_t part = Part(length);
        if (part == 0 && length > 0) return Result(part, length, -1);
        return Result(part, length, real.copyInKernel(source, from, destination, to, part));
    }
    // Every transfer of the live table goes through the cut from here on.
    static void Arm(int k, CutTransfer way) {
        real = g_fileCalls;
        cutAt = k;
        calls = 0;
        how = way;
        g_fileCalls.writeAt = &WriteAt;
        g_fileCalls.writeGathered = &WriteGathered;
        g_fileCalls.copyInKernel = &CopyInKernel;
    }
};

// The process killed in the middle of its k-th transfer: of that one, the whole 4 KiB pages of
// the file up to its middle are made (the OS moves a write page by page, and a kill stops it
// only between two pages; one within a page is whole or not made), and nothing that changes a
// file is made after it. Reads go on, as they change nothing.
struct TransferKill {
    static inline int killAt = 0;
    static inline int calls = 0;
    static inline bool dead = false;
    static inline FileLayerCalls real{};
    // True while the process lives; the call that is killed makes `part` of itself.
    static bool Lives(uint64_t offset, uint64_t length, uint64_t& part) {
        part = 0;
        if (dead) return false;
        if (++calls != killAt) return true;
        dead = true;
        part = PosixKilledPart(offset, length);
        return false;
    }
    static int64_t WriteAt(intptr_t file, uint64_t offset, const void* buffer, size_t length) {
        uint64_t part;
        if (Lives(offset, length, part)) return real.writeAt(file, offset, buffer, length);
        if (part > 0) real.writeAt(file, offset, buffer, size_t(part));
        return -1;
    }
    static int64_t WriteGathered(intptr_t file, uint64_t offset, const LayerPiece* pieces, size_t count) {
        uint64_t total = 0, part;
        for (size_t i = 0; i < count; ++i) total += pieces[i].length;
        if (Lives(offset, total, part)) return real.writeGathered(file, offset, pieces, count);
        for (; part > 0; ++pieces) {
            const size_t take = size_t(std::min<uint64_t>(part, pieces->length));
            real.writeAt(file, offset, pieces->bytes, take);
            offset += take, part -= take;
        }
        return -1;
    }
    static int64_t CopyInKernel(intptr_t source, uint64_t from, intptr_t destination, uint64_t to, uint64_t length) {
        uint64_t part;
        if (Lives(to, length, part)) return real.copyInKernel(source, from, destination, to, length);
        if (part > 0) real.copyInKernel(source, from, destination, to, part);
        return -1;
    }
    static int SetFileSize(intptr_t file, uint64_t size) { return dead ? 0 : real.setFileSize(file, size); }
    static int RenameOpenFile(intptr_t file, const char* target) {
        return dead ? 0 : real.renameOpenFile(file, target);
    }
    static int ReplaceFile(const char* from, const char* to, int wait) {
        return dead ? 0 : real.replaceFile(from, to, wait);
    }
    static int RemoveFile(const char* path) { return dead ? 0 : real.removeFile(path); }
    // Every call of the live table that changes a file goes through the kill from here on.
    static void Arm(int k) {
        real = g_fileCalls;
        killAt = k;
        calls = 0;
        dead = false;
        g_fileCalls.writeAt = &WriteAt;
        g_fileCalls.writeGathered = &WriteGathered;
        g_fileCalls.copyInKernel = &CopyInKernel;
        g_fileCalls.setFileSize = &SetFileSize;
        g_fileCalls.renameOpenFile = &RenameOpenFile;
        g_fileCalls.replaceFile = &ReplaceFile;
        g_fileCalls.removeFile = &RemoveFile;
    }
};
