#include "component/tiff_walk.h"

#include "component/page_source.h"
#include "component/tiff_page.h"
#include "component/tiff_plan.h"

TiffOutcome CountTiffPagesWithReason(const char* path) {
    if (path == nullptr) return Refused(kTiffBadArgument, TiffCheck::Argument);
    PageSource source;
    if (!source.Open(path)) return Refused(kTiffDocumentUnreadable, TiffCheck::DocumentOpen);
    TiffHeader header;
    if (!ReadTiffHeader(source, header) || header.big) return Refused(kTiffDocumentInvalid, TiffCheck::DocumentHeader);
    // A directory takes at least its count and one entry, so a chain longer than that must loop.
    const uint64_t most = source.Size() / kClassicGeometry.EntryAt(0, 1) + 1;
    uint64_t offset = header.first;
    int32_t pages = 0;
    TiffDirectory d;
    while (offset != 0) {
        if (uint64_t(pages) >= most) return Refused(kTiffDocumentInvalid, TiffCheck::DocumentChain);
        uint64_t budget = kMaxPageMetadata;
        if (TiffOutcome r = ReadTiffDirectory(source, header, offset, budget, d); Failed(r))
            return Refused(kTiffDocumentInvalid, r.check, r.tag);
        // The whole directory, its next-directory link too: a document cut by a few bytes
        // loses part of its last link, which a page reader does not miss.
        if (d.end > source.Size()) return Refused(kTiffDocumentInvalid, TiffCheck::DocumentChain);
        if (!d.outside.empty()) return Refused(kTiffDocumentInvalid, TiffCheck::ValueOutside, d.outside[0].tag);
        if (!ImageBlocksInFile(d, header.order, source.Size()))
            return Refused(kTiffDocumentInvalid, TiffCheck::DocumentImageData);
        ++pages;
        offset = d.next;
    }
    if (pages == 0) return Refused(kTiffDocumentInvalid, TiffCheck::DocumentChain);
    return {pages, TiffCheck::None, 0};
}

// The result holds either the page count or the refusal's code.
int32_t CountTiffPages(const char* path) {
    return CountTiffPagesWithReason(path).result;
}
