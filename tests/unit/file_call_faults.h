// Fault injection for the component's table of file calls (component/file_calls.h), with the
// platform table's countdown (CountdownEntry in fake_platform.h): armed with k, the k-th
// call fails with the failure value of its line. A transfer may also be cut: its k-th call
// moves only part of its bytes, then reports them (a short transfer) or fails (a full disk).
#pragma once

#include <algorithm>
#include <vector>

#include "component/file_calls.h"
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
