// Checks a whole multi-page TIFF: every directory of the chain and the image data it names.
#pragma once

#include <cstdint>

// Number of pages (>= 1) of the classic TIFF at `path`, or a negative TiffResult when it
// cannot be read, is not a TIFF, or a directory, its values or its image data are broken,
// or the chain loops.
int32_t CountTiffPages(const char* path);
