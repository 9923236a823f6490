// One line appended to INDEX.DAT or IMAGES.DAT, whole or not at all.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Appends the `size` bytes of `line` to the open `file` in one write. A write that
// fails or is short is cut back to the size the file had before it, so that the
// file keeps only whole lines and the next line never follows a partial one.
// True when the whole line was written.
bool AppendIndexLine(FileHandle file, const char* line, uint32_t size);
