/*
 * Loads a whole file into memory, refusing one above kMaxWholeFile before allocating; an empty
 * file succeeds with no bytes.
 */
#include "component/tiff_file.h"

#include "component/file_layer.h"

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    LayerFile f;
    uint64_t size = 0;
    if (!f.Open(path, LayerFile::Mode::Read) || !f.Size(size) || size > kMaxWholeFile) return false;
    bytes.resize(size_t(size));
    return size == 0 || f.ReadAt(0, bytes.data(), bytes.size());
}
