// The check of one batch: INDEX.DAT, IMAGES.DAT beside it, and every document file.
#pragma once

#include <cstdio>
#include <string>

// Maps a path as the plug-in wrote it to one that this system opens: natively every
// backslash becomes a slash; on Windows the path stays as it is.
std::string OsPath(const std::string& windowsPath);

enum BatchVerdict { kBatchOk = 0, kBatchInconsistent = 1, kBatchInterrupted = 3 };

// Checks the batch whose INDEX.DAT is at `indexPath` (as written by the plug-in) and prints
// a summary to `out`, one "ERROR: " line per inconsistency, and the verdict. A batch that
// `ended` (its export application was started) is inconsistent whatever is wrong; one that
// may not have ended is interrupted when all that is wrong is what a stop during it leaves.
int CheckBatch(const std::string& indexPath, bool ended, std::FILE* out);
