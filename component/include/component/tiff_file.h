// Whole-file reading for the checks of a document, over the component's file layer.
#pragma once

#include <cstdint>
#include <vector>

// The largest file that is read whole.
constexpr uint64_t kMaxWholeFile = 256u * 1024 * 1024;

// Reads the whole file at `path` (at most kMaxWholeFile bytes). False when it cannot be
// opened, read, or is larger.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);
