// The component's own file access: exact reads and writes at 64-bit positions, handed
// straight to the OS (POSIX natively, ReadFile/WriteFile in the win32 build) with no
// buffer in between, so that callers decide the block sizes. Every call of the OS goes
// through the table of file calls (component/file_calls.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "component/file_calls.h"

class LayerFile {
public:
    using Mode = LayerOpenMode;
    LayerFile() = default;
    ~LayerFile();
    LayerFile(const LayerFile&) = delete;
    LayerFile& operator=(const LayerFile&) = delete;

    bool Open(const char* path, Mode mode);
    bool IsOpen() const { return handle_ != kLayerNoFile; }
    // Exactly `length` bytes at `offset`; false on any error or short transfer.
    bool ReadAt(uint64_t offset, void* buffer, size_t length);
    bool WriteAt(uint64_t offset, const void* buffer, size_t length);
    // The pieces written one after the other from `offset`, in as few calls as the OS allows.
    bool WriteGathered(uint64_t offset, const LayerPiece* pieces, size_t count);
    // Copies `length` bytes at `from` in `source` to `to` in this file inside the OS, as
    // a copy of a file does. 1 done, 0 not possible here (nothing was written), -1 failed.
    int CopyFrom(LayerFile& source, uint64_t from, uint64_t to, uint64_t length);
    bool Size(uint64_t& size);
    // True when both are open on one file, whatever paths named them.
    bool SameFileAs(const LayerFile& other) const;
    // Cuts the file back to `size` bytes.
    bool Truncate(uint64_t size);
    // False when the OS reports that written data may not have reached the file.
    bool Close();
    // Closes a file made with CreateNew at `path` and puts it in the place of `target`,
    // replacing what `target` held in one step. A target that another program holds open is
    // waited for about a second. False when either step fails; the file is closed either
    // way, and is still at `path` when the replacement failed.
    bool CloseAs(const char* path, const char* target);

private:
    intptr_t handle_ = kLayerNoFile;
};

// Puts the file `from` in the place of `to`, replacing what `to` held in one step.
bool ReplaceWithFile(const char* from, const char* to);
bool RemoveLayerFile(const char* path);
// A number that tells this process from others at the same moment, for spare names.
uint32_t LayerProcessNumber();
