// The component's two operations. A document is a classic TIFF whose pages are the
// first directories of the page files, each with its data copied as it stands.
//
// Documents begun here are little-endian and carry a note right after the header
// (component/tiff_note.h) that names the last directory. An append that finds the note
// with a matching check value goes straight to the last directory; otherwise it walks the
// chain. Either way it writes the new page and its directory past the end first, and links
// them in with one 4-byte write, so a failed append leaves the document as it was (with
// unreferenced bytes at most). The note is rewritten last, and only where nothing of the
// chain lies over it.
#include "component/multitiff.h"

#include <algorithm>
#include <vector>

#include "component/tiff_chain.h"
#include "component/tiff_file.h"
#include "component/tiff_note.h"
#include "component/tiff_page.h"

namespace {

// The page file read whole and its first directory parsed.
struct LoadedPage {
    std::vector<uint8_t> bytes;
    TiffPage page;
};

int32_t LoadPage(const char* path, LoadedPage& loaded) {
    if (!ReadWholeFile(path, loaded.bytes)) return kTiffPageUnreadable;
    ByteOrder order;
    uint32_t first;
    if (!ParseTiffHeader(loaded.bytes.data(), loaded.bytes.size(), order, first))
        return kTiffPageInvalid;
    int32_t r = ParseTiffDirectory(loaded.bytes.data(), loaded.bytes.size(), order, first, loaded.page);
    if (r != kTiffOk) return r;
    // Readers refuse a page without its width and length: it holds no image.
    return HasImageDimensions(loaded.page) ? kTiffOk : kTiffPageInvalid;
}

// Finds the last directory: through the note when it can be trusted, else by the walk.
// `noteFree` tells whether the note may be written afterwards; `walked`, that the note
// was not used.
bool FindLastDirectory(std::FILE* file, uint32_t size, const uint8_t* head, ByteOrder order,
                       uint32_t first, uint32_t& last, uint16_t& lastCount, bool& noteFree, bool& walked) {
    walked = false;
    uint32_t noted;
    uint16_t count;
    uint32_t next;
    // Pages are written with their directory last, so the noted one ends the file.
    if (ReadNote(head, order, size, noted) && ReadLink(file, size, order, noted, count, next) &&
        next == 0 && uint64_t(noted) + 6 + 12u * count == size) {
        last = noted;
        lastCount = count;
        noteFree = true;
        return true;
    }
    walked = true;
    bool checkNote = size >= kNoteEnd && HasNoteMagic(head) && first >= kNoteEnd;
    return WalkToLastDirectory(file, size, order, first, checkNote, last, lastCount, noteFree);
}

}  // namespace

int32_t StartMultiTiff(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    // The page is read whole before the document is opened: both may be the same file.
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;
    std::vector<uint8_t> tail;
    uint32_t ifd = 0;
    if (int32_t r = BuildPageTail(loaded.page, ByteOrder::Little, kNoteEnd, tail, ifd); r != kTiffOk)
        return r;
    uint8_t head[kNoteEnd] = {'I', 'I', 42, 0};
    Put32(head + 4, ifd, ByteOrder::Little);
    std::copy(kNoteMagic, kNoteMagic + sizeof kNoteMagic, head + kNoteAt);
    MakeNoteFields(head, ByteOrder::Little, ifd, kNoteEnd + uint32_t(tail.size()), head + 16);

    std::FILE* raw = std::fopen(documentPath, "wb");
    if (raw == nullptr) return kTiffWriteFailed;
    bool ok = std::fwrite(head, 1, sizeof head, raw) == sizeof head &&
              std::fwrite(tail.data(), 1, tail.size(), raw) == tail.size();
    ok = (std::fclose(raw) == 0) && ok;
    return ok ? kTiffOk : kTiffWriteFailed;
}

int32_t AppendMultiTiff(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;

    FileCloser doc(std::fopen(documentPath, "r+b"));
    if (doc.file == nullptr) return kTiffDocumentUnreadable;
    long size = FileSize(doc.file);
    if (size < 8 || size > 0x7FFFFFF0L) return size < 0 ? kTiffDocumentUnreadable : kTiffDocumentInvalid;
    uint8_t head[kNoteEnd] = {};
    size_t headBytes = size < long(kNoteEnd) ? size_t(size) : kNoteEnd;
    if (!ReadAt(doc.file, 0, head, headBytes)) return kTiffDocumentUnreadable;
    ByteOrder order;
    uint32_t first;
    if (!ParseTiffHeader(head, headBytes, order, first)) return kTiffDocumentInvalid;
    uint32_t last = 0;
    uint16_t lastCount = 0;
    bool noteFree = false, walked = false;
    if (!FindLastDirectory(doc.file, uint32_t(size), head, order, first, last, lastCount, noteFree, walked))
        return kTiffDocumentInvalid;
    // A document made elsewhere may let image data or values lie over the link that the
    // append rewrites; changing them would change a page. The noted chain is this
    // component's own, written with every page's data before its directory.
    if (walked && !LinkIsFree(doc.file, uint32_t(size), order, first, last)) return kTiffDocumentInvalid;

    // The new page goes past the end, at an even offset, in the document's byte order.
    uint32_t end = uint32_t(size);
    uint32_t base = end + (end & 1u);
    std::vector<uint8_t> tail;
    uint32_t ifd = 0;
    if (int32_t r = BuildPageTail(loaded.page, order, base, tail, ifd); r != kTiffOk) return r;
    if (base != end) tail.insert(tail.begin(), 0);
    if (!WriteAt(doc.file, end, tail.data(), tail.size()) || std::fflush(doc.file) != 0)
        return kTiffWriteFailed;

    // The one write that makes the page part of the document.
    uint8_t link[4];
    Put32(link, ifd, order);
    if (!WriteAt(doc.file, last + 2u + 12u * lastCount, link, 4) || std::fflush(doc.file) != 0)
        return kTiffWriteFailed;

    if (noteFree) {
        // A note that fails to update, even halfway, only costs the next append a walk.
        uint8_t fields[8];
        MakeNoteFields(head, order, ifd, end + uint32_t(tail.size()), fields);
        if (WriteAt(doc.file, 16, fields, sizeof fields)) std::fflush(doc.file);
    }
    return kTiffOk;
}
