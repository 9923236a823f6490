#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Copies the value bytes of `tag` from the first IFD of a little-endian TIFF into
// buffer (zero-filled first). 1 when the tag was found, 0 otherwise.
int ReadTiffTag(FileHandle file, uint16_t tag, uint8_t* buffer, uint32_t size);

// The most directory entries the reader holds; a larger directory is not searched.
constexpr uint32_t kMaxTiffEntries = 99;

// The allocator of the reader's entry block (malloc and free unless a test
// replaces them, e.g. to make the allocation fail or to count the frees).
extern void* (*tiffBlockAllocate)(size_t size);
extern void (*tiffBlockFree)(void* block);
