// Checks a whole multi-page TIFF: every directory of the chain and the image data it names.
#pragma once

#include <cstdint>

#include "component/multitiff.h"

// The number of pages (>= 1) of the classic TIFF at `path` as the result, or a negative
// one with the check that failed when it cannot be read, is not a TIFF, a directory, its
// values or its image data are broken, or the chain loops.
TiffOutcome CountTiffPagesWithReason(const char* path);
// The same, as a number of pages or a MultiTiffResult.
int32_t CountTiffPages(const char* path);
