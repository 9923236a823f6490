#include "component/tiff_walk.h"

#include <vector>

#include "component/tiff_file.h"
#include "component/tiff_page.h"

int32_t CountTiffPages(const char* path) {
    if (path == nullptr) return kTiffBadArgument;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return kTiffDocumentUnreadable;
    ByteOrder order;
    uint32_t offset;
    if (!ParseTiffHeader(bytes.data(), bytes.size(), order, offset)) return kTiffDocumentInvalid;
    // A directory takes at least 14 bytes, so a chain longer than that must loop.
    const size_t most = bytes.size() / 14 + 1;
    TiffPage page;
    int32_t pages = 0;
    while (offset != 0) {
        if (size_t(pages) >= most) return kTiffDocumentInvalid;
        if (ParseTiffDirectory(bytes.data(), bytes.size(), order, offset, page) != kTiffOk)
            return kTiffDocumentInvalid;
        ++pages;
        offset = page.nextIfd;
    }
    return pages > 0 ? pages : kTiffDocumentInvalid;
}
