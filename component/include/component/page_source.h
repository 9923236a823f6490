// A page file opened for reading: its first bytes held in one block read at once, so that
// the directories and values of an ordinary page cost no further read; anything past that
// block is read from the file, exactly as long as asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/file_layer.h"

// The most of a page that is read in one block: a small page entirely.
constexpr size_t kPageWindow = 1u << 20;

class PageSource {
public:
    // False when the file cannot be opened, measured or read.
    bool Open(const char* path);
    uint64_t Size() const { return size_; }
    // Exactly `length` bytes at `offset`; false when they are not all in the file.
    bool Read(uint64_t offset, void* buffer, size_t length);
    // Where [offset, offset + length) lies in the first block, or nullptr.
    const uint8_t* InWindow(uint64_t offset, uint64_t length) const;
    void Close() { file_.Close(); }

private:
    LayerFile file_;
    uint64_t size_ = 0;
    std::vector<uint8_t> window_;
};
