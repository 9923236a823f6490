// Finding the last directory of a document's chain on disk, in constant memory.
#pragma once

#include <cstdint>

#include "component/file_layer.h"
#include "component/tiff_format.h"

// Reads the directory at `offset` far enough to know its entry count and next pointer.
bool ReadLink(LayerFile& file, uint32_t size, ByteOrder order, uint32_t offset, uint16_t& count, uint32_t& next);

// Walks the chain from `first` to its last directory; a loop, a broken link or too many
// directories fail. With `checkNote`, `noteFree` tells whether nothing that the chain's
// directories use (the directories, their out-of-line values, the image data and the other
// directories they point at) starts in or covers the note's bytes 8 to 23; anything that
// cannot be told counts as covering them.
bool WalkToLastDirectory(LayerFile& file, uint32_t size, ByteOrder order, uint32_t first, bool checkNote,
                         uint32_t& last, uint16_t& lastCount, bool& noteFree);

// True when nothing that the chain from `first` uses (another directory, an entry table,
// an out-of-line value, a strip or tile, the start of other pointed-at data) lies over the
// 4-byte link of the last directory at `last`, which an append rewrites. Anything that
// cannot be told counts as lying over it.
bool LinkIsFree(LayerFile& file, uint32_t size, ByteOrder order, uint32_t first, uint32_t last);
