// The check of one batch: INDEX.DAT, IMAGES.DAT beside it, and every document file.
#pragma once

#include <cstdio>
#include <string>

// Maps a path as the plug-in wrote it to one that this system opens: natively every
// backslash becomes a slash; on Windows the path stays as it is.
std::string OsPath(const std::string& windowsPath);

// Checks the batch whose INDEX.DAT is at `indexPath` (as written by the plug-in) and prints
// a summary to `out`, and one "ERROR: " line per inconsistency. Result: 0 consistent, 1 not.
int CheckBatch(const std::string& indexPath, std::FILE* out);
