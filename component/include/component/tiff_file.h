// Small file helpers of the component over stdio, with OS paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Closes its file on every way out.
struct FileCloser {
    std::FILE* file = nullptr;
    explicit FileCloser(std::FILE* f) : file(f) {}
    ~FileCloser() { if (file) std::fclose(file); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
};

// The largest page or document that is read whole.
constexpr long kMaxWholeFile = 256L * 1024 * 1024;

// Reads the whole file at `path` (at most kMaxWholeFile bytes). False when it cannot be
// opened, read, or is larger.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);

// Reads or writes exactly `length` bytes at `offset`. False on any short transfer.
bool ReadAt(std::FILE* file, uint32_t offset, void* buffer, size_t length);
bool WriteAt(std::FILE* file, uint32_t offset, const void* buffer, size_t length);

// The file's size, or -1.
long FileSize(std::FILE* file);
