// Finding the last directory of a document's chain on disk, in constant memory.
#pragma once

#include <cstdint>

#include "component/file_layer.h"
#include "component/tiff_format.h"

// A document's chain as it lies on disk.
struct ChainFile {
    LayerFile& file;
    uint32_t size;
    ByteOrder order;
};

// A directory's entry count and the link to the next; `ok` false when it cannot be read.
struct DirectoryLink {
    bool ok = false;
    uint16_t count = 0;
    uint32_t next = 0;
};

// The last directory of a chain; `ok` false when the chain cannot be walked.
struct ChainEnd {
    bool ok = false;
    uint32_t last = 0;
    uint16_t lastCount = 0;
    bool noteFree = false;  // see WalkToLastDirectory
};

// Reads the directory at `offset` far enough to know its entry count and next pointer.
DirectoryLink ReadLink(const ChainFile& chain, uint32_t offset);

// Walks the chain from `first` to its last directory; a loop, a broken link or too many
// directories fail. With `checkNote`, `noteFree` tells whether nothing that the chain's
// directories use (the directories, their out-of-line values, the image data and the other
// directories they point at) starts in or covers the note's bytes 8 to 23; anything that
// cannot be told counts as covering them.
ChainEnd WalkToLastDirectory(const ChainFile& chain, uint32_t first, bool checkNote);

// True when nothing that the chain from `first` uses (another directory, an entry table,
// an out-of-line value, a strip or tile, the start of other pointed-at data, and the
// directories that entries point at with all of theirs) lies over the 4-byte link of the
// last directory at `last`, which an append rewrites. Anything that cannot be told counts
// as lying over it.
bool LinkIsFree(const ChainFile& chain, uint32_t first, uint32_t last);
