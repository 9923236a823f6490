// The image-processing component's work: a multi-page TIFF page appender that
// copies each page's compressed data as it stands. Paths are the OS's own.
#pragma once

#include <cstdint>

// Begins `documentPath` with the single page of `pagePath`. >= 0 success, < 0 failure.
int32_t StartMultiTiff(const char* documentPath, const char* pagePath);
// Appends the first page of `pagePath` after the pages of `documentPath`.
int32_t AppendMultiTiff(const char* documentPath, const char* pagePath);
