// The component's two operations. A document is a classic TIFF whose pages are the
// first directories of the page files, each with all it points at copied as it stands.
//
// Documents begun here take the first page's byte order and carry a note right after the header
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
#include <new>
#include <string>
#include <vector>

#include "component/file_layer.h"
#include "component/tiff_chain.h"
#include "component/tiff_note.h"
#include "component/page_source.h"
#include "component/spare_name.h"
#include "component/tail_writer.h"
#include "component/tiff_page.h"
#include "component/tiff_plan.h"

namespace {

// The page file opened, its first directory and all it points at read.
struct LoadedPage {
    PageSource source;
    TiffHeader header;
};

int32_t LoadPage(const char* path, LoadedPage& loaded) {
    if (!loaded.source.Open(path)) return kTiffPageUnreadable;
    return ReadTiffHeader(loaded.source, loaded.header) ? kTiffOk : kTiffPageInvalid;
}

// Finds the last directory: through the note when it can be trusted, else by the walk.
// `noteFree` tells whether the note may be written afterwards; `walked`, that the note
// was not used.
bool FindLastDirectory(LayerFile& file, uint32_t size, const uint8_t* head, ByteOrder order, uint32_t first,
                       uint32_t& last, uint16_t& lastCount, bool& noteFree, bool& walked) {
    walked = false;
    uint32_t noted;
    uint16_t count;
    uint32_t next;
    // Pages are written with their directory last, so the noted one ends the file.
    if (ReadNote(head, order, size, noted) && ReadLink(file, size, order, noted, count, next) && next == 0 &&
        kClassicGeometry.EntryAt(noted, count) + kClassicGeometry.linkBytes == size) {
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
        path = SparePath(target, LayerProcessNumber());
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (file.Open(path.c_str(), LayerFile::Mode::CreateNew)) return made = true;
            if (attempt == 0) RemoveLayerFile(path.c_str());
        }
        return false;
    }
    // `written` tells whether every write succeeded; only then does the file take the name.
    bool Commit(bool written) {
        if (!written) return false;
        if (!file.CloseAs(path.c_str(), target.c_str())) return false;
        made = false;
        return true;
    }
};

int32_t StartDocument(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;
    // The document takes the page's byte order, so that the page goes in unchanged.
    const ByteOrder order = loaded.header.order;
    PagePlanner planner(loaded.source, loaded.header, order);
    if (int32_t r = planner.ReadPage(); r != kTiffOk) return r;
    TailPlan plan;
    if (int32_t r = planner.Layout(kNoteEnd, plan); r != kTiffOk) return r;
    uint8_t head[kNoteEnd] = {};
    head[0] = head[1] = order == ByteOrder::Little ? 'I' : 'M';
    Put16(head + 2, kClassicVersion, order);
    Put32(head + 4, plan.ifd, order);
    std::copy(kNoteMagic, kNoteMagic + sizeof kNoteMagic, head + kNoteAt);
    MakeNoteFields(head, order, plan.ifd, uint32_t(plan.end), head + 16);

    // The page may be the file that the document replaces: it is read from the spare
    // file's side only, and closed before the rename.
    SpareFile spare(documentPath);
    if (!spare.Create()) return kTiffWriteFailed;
    bool ok = WriteTail(loaded.source, plan, spare.file, 0, head, sizeof head);
    loaded.source.Close();
    return spare.Commit(ok) ? kTiffOk : kTiffWriteFailed;
}

// Opens the document for an append and reads its header (and the note after it, when the
// file is long enough). kTiffOk or a TiffResult; `doc` is open on success.
int32_t OpenDocument(const char* documentPath, LayerFile& doc, uint64_t& size, uint8_t (&head)[kNoteEnd],
                     ByteOrder& order, uint32_t& first) {
    if (!doc.Open(documentPath, LayerFile::Mode::Update)) return kTiffDocumentUnreadable;
    if (!doc.Size(size)) return kTiffDocumentUnreadable;
    if (size < kClassicHeaderBytes) return kTiffDocumentInvalid;
    const size_t headBytes = size < kNoteEnd ? size_t(size) : kNoteEnd;
    if (!doc.ReadAt(0, head, headBytes)) return kTiffDocumentUnreadable;
    TiffHeader header;
    if (!ParseTiffHeader(head, headBytes, header) || header.big) return kTiffDocumentInvalid;
    order = header.order;
    first = uint32_t(header.first);
    return kTiffOk;
}

void UpdateNote(LayerFile& doc, const uint8_t* head, ByteOrder order, const TailPlan& plan) {
    uint8_t fields[8];
    MakeNoteFields(head, order, plan.ifd, uint32_t(plan.end), fields);
    doc.WriteAt(16, fields, sizeof fields);
}

int32_t AppendPage(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;

    LayerFile doc;
    uint64_t size64 = 0;
    uint8_t head[kNoteEnd] = {};
    ByteOrder order;
    uint32_t first;
    if (int32_t r = OpenDocument(documentPath, doc, size64, head, order, first); r != kTiffOk) return r;
    // The page is read in the document's order before the document is walked: a page
    // that cannot go in is refused first.
    PagePlanner planner(loaded.source, loaded.header, order);
    if (int32_t r = planner.ReadPage(); r != kTiffOk) return r;
    if (size64 > kMaxDocument) return kTiffTooLarge;
    const uint32_t size = uint32_t(size64);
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
    TailPlan plan;
    if (int32_t r = planner.Layout(base, plan); r != kTiffOk) return r;
    static const uint8_t kPad = 0;
    bool written = false;
    try {
        written = WriteTail(loaded.source, plan, doc, end, &kPad, base - end);
    } catch (const std::bad_alloc&) {
        doc.Truncate(end);
        throw;
    }
    if (!written) {
        doc.Truncate(end);  // what a full disk took in part is given back
        return kTiffWriteFailed;
    }

    // The one write that makes the page part of the document.
    uint8_t link[4];
    Put32(link, plan.ifd, order);
    if (!doc.WriteAt(kClassicGeometry.LinkAt(last, lastCount), link, sizeof link)) {
        doc.Truncate(end);
        return kTiffWriteFailed;
    }

    // A note that fails to update, even halfway, only costs the next append a walk.
    if (noteFree) UpdateNote(doc, head, order, plan);
    // The page is linked in: from here on the append has happened.
    doc.Close();
    return kTiffOk;
}

}  // namespace

// Memory that cannot be had is the one way left to throw; it must not leave the component.
// A spare file is removed by its owner on the way out; an append that was cut short has at
// most written unreferenced bytes past the document's end.
int32_t StartMultiTiff(const char* documentPath, const char* pagePath) {
    try {
        return StartDocument(documentPath, pagePath);
    } catch (const std::bad_alloc&) {
        return kTiffOutOfMemory;
    }
}

int32_t AppendMultiTiff(const char* documentPath, const char* pagePath) {
    try {
        return AppendPage(documentPath, pagePath);
    } catch (const std::bad_alloc&) {
        return kTiffOutOfMemory;
    }
}
