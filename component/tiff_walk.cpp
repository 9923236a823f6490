#include "component/tiff_walk.h"

#include "component/page_source.h"
#include "component/tiff_page.h"
#include "component/tiff_plan.h"

int32_t CountTiffPages(const char* path) {
    if (path == nullptr) return kTiffBadArgument;
    PageSource source;
    if (!source.Open(path)) return kTiffDocumentUnreadable;
    TiffHeader header;
    if (!ReadTiffHeader(source, header) || header.big) return kTiffDocumentInvalid;
    // A directory takes at least its count and one entry, so a chain longer than that must loop.
    const uint64_t most = source.Size() / kClassicGeometry.EntryAt(0, 1) + 1;
    uint64_t offset = header.first;
    int32_t pages = 0;
    TiffDirectory d;
    while (offset != 0) {
        if (uint64_t(pages) >= most) return kTiffDocumentInvalid;
        uint64_t budget = kMaxPageMetadata;
        if (ReadTiffDirectory(source, header, offset, budget, d) != kTiffOk ||
            !ImageBlocksInFile(d, header.order, source.Size()))
            return kTiffDocumentInvalid;
        ++pages;
        offset = d.next;
    }
    return pages > 0 ? pages : kTiffDocumentInvalid;
}
