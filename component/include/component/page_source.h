// A page file opened for reading: its first bytes held in one block read at once, so that
// the directories and values of a small page cost no further read. A small read past that
// block brings the 16 KiB around it; a large one is read exactly as asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/file_layer.h"

// The most of a page that is read in one block. Natively the image data past it is copied
// inside the OS, so only the directories need to be near. In the win32 build every byte
// passes through memory; under Wine each call costs far more than the bytes it moves
// (measured: a 2.4 MB page took 1.6 times a copy in 1 MiB blocks, 0.8 times in one).
// The fuzz build makes it small, so that its inputs reach past it.
#if defined(COMPONENT_PAGE_WINDOW)
constexpr size_t kPageWindow = COMPONENT_PAGE_WINDOW;
#elif defined(_WIN32)
constexpr size_t kPageWindow = 4u << 20;
#else
constexpr size_t kPageWindow = 64u << 10;
#endif

// The first block lives in this thread's window buffer: one PageSource per thread at a time.
class PageSource {
public:
    // False when the file cannot be opened, measured or read.
    bool Open(const char* path);
    uint64_t Size() const { return size_; }
    // Exactly `length` bytes at `offset`; false when they are not all in the file.
    bool Read(uint64_t offset, void* buffer, size_t length);
    // Where [offset, offset + length) lies in the first block, or nullptr.
    const uint8_t* InWindow(uint64_t offset, uint64_t length) const;
    size_t WindowSize() const { return windowSize_; }
    LayerFile& File() { return file_; }
    void Close() { file_.Close(); }

private:
    LayerFile file_;
    uint64_t size_ = 0;
    // The last block read for small reads past the window: a directory and its values
    // usually lie together, so they cost one read.
    std::vector<uint8_t> near_;
    uint64_t nearAt_ = 0;
    const uint8_t* window_ = nullptr;
    size_t windowSize_ = 0;
};
