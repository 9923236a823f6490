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
//
// A document is begun in a spare file beside its name, which takes the name only when the
// whole file is written: a failure leaves whatever the name held as it was.
#include "component/multitiff.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "component/file_layer.h"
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
bool FindLastDirectory(LayerFile& file, uint32_t size, const uint8_t* head, ByteOrder order,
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

// The file that a new document is written to before it takes the document's name.
// Removed on every way out unless committed.
struct SpareFile {
    std::string path;
    std::string target;
    LayerFile file;
    bool made = false;

    explicit SpareFile(const char* documentPath) : target(documentPath) {}
    ~SpareFile() {
        file.Close();
        if (made) RemoveLayerFile(path.c_str());
    }
    // Beside the target, so that the rename stays on one file system. A name left by an
    // earlier run that stopped half way is taken over.
    bool Create() {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08X.new", unsigned(LayerProcessNumber()));
        path = target + suffix;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (file.Open(path.c_str(), LayerFile::Mode::CreateNew)) return made = true;
            if (attempt == 0) RemoveLayerFile(path.c_str());
        }
        return false;
    }
    // `written` tells whether every write succeeded; only then does the file take the name.
    bool Commit(bool written) {
        if (!file.Close() || !written) return false;
        if (!ReplaceWithFile(path.c_str(), target.c_str())) return false;
        made = false;
        return true;
    }
};

}  // namespace

int32_t StartMultiTiff(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    // The page is read whole before the document is written: both may be the same file.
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

    SpareFile spare(documentPath);
    if (!spare.Create()) return kTiffWriteFailed;
    bool ok = spare.file.WriteAt(0, head, sizeof head) && spare.file.WriteAt(sizeof head, tail.data(), tail.size());
    return spare.Commit(ok) ? kTiffOk : kTiffWriteFailed;
}

int32_t AppendMultiTiff(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;

    LayerFile doc;
    if (!doc.Open(documentPath, LayerFile::Mode::Update)) return kTiffDocumentUnreadable;
    uint64_t size64 = 0;
    if (!doc.Size(size64)) return kTiffDocumentUnreadable;
    if (size64 < 8) return kTiffDocumentInvalid;
    if (size64 > kMaxDocument) return kTiffTooLarge;
    const uint32_t size = uint32_t(size64);
    uint8_t head[kNoteEnd] = {};
    size_t headBytes = size < kNoteEnd ? size_t(size) : kNoteEnd;
    if (!doc.ReadAt(0, head, headBytes)) return kTiffDocumentUnreadable;
    ByteOrder order;
    uint32_t first;
    if (!ParseTiffHeader(head, headBytes, order, first)) return kTiffDocumentInvalid;
    uint32_t last = 0;
    uint16_t lastCount = 0;
    bool noteFree = false, walked = false;
    if (!FindLastDirectory(doc, size, head, order, first, last, lastCount, noteFree, walked))
        return kTiffDocumentInvalid;
    // A document made elsewhere may let image data or values lie over the link that the
    // append rewrites; changing them would change a page. The noted chain is this
    // component's own, written with every page's data before its directory.
    if (walked && !LinkIsFree(doc, size, order, first, last)) return kTiffDocumentInvalid;

    // The new page goes past the end, at an even offset, in the document's byte order.
    const uint32_t end = size;
    const uint32_t base = end + (end & 1u);
    std::vector<uint8_t> tail;
    uint32_t ifd = 0;
    if (int32_t r = BuildPageTail(loaded.page, order, base, tail, ifd); r != kTiffOk) return r;
    if (base != end) tail.insert(tail.begin(), 0);
    if (uint64_t(end) + tail.size() > kMaxDocument) return kTiffTooLarge;
    if (!doc.WriteAt(end, tail.data(), tail.size())) {
        doc.Truncate(end);   // what a full disk took in part is given back
        return kTiffWriteFailed;
    }

    // The one write that makes the page part of the document.
    uint8_t link[4];
    Put32(link, ifd, order);
    if (!doc.WriteAt(last + 2u + 12u * lastCount, link, 4)) {
        doc.Truncate(end);
        return kTiffWriteFailed;
    }

    if (noteFree) {
        // A note that fails to update, even halfway, only costs the next append a walk.
        uint8_t fields[8];
        MakeNoteFields(head, order, ifd, end + uint32_t(tail.size()), fields);
        doc.WriteAt(16, fields, sizeof fields);
    }
    // The page is linked in: from here on the append has happened.
    doc.Close();
    return kTiffOk;
}
