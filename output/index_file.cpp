#include "output/index_file.h"

bool AppendIndexLine(FileHandle file, const char* line, uint32_t size) {
    uint32_t before = 0;
    const bool sizeKnown = g_platform.fileSize(file, &before) != 0;
    uint32_t written = 0;
    if (g_platform.writeFile(file, line, size, &written) && written == size) return true;
    // Without the size before the write there is nothing to cut back to; the
    // failure is told all the same.
    if (sizeKnown) g_platform.truncateFile(file, before);
    return false;
}
