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

#include "component/file_layer.h"
#include "component/tiff_chain.h"
#include "component/tiff_note.h"
#include "component/page_source.h"
#include "component/spare_name.h"
#include "component/tail_writer.h"
#include "component/tiff_page.h"
#include "component/tiff_plan.h"

namespace {

// The page file opened and its header read.
struct LoadedPage {
    PageSource source;
    TiffHeader header;
};

TiffOutcome LoadPage(const char* path, LoadedPage& loaded) {
    return LoadTiffPage(path, loaded.source, loaded.header);
}

// The last directory of a document: through the note when it can be trusted, else by the
// walk. `noteFree` tells whether the note may be written afterwards; `walked`, that the
// note was not used.
struct LastDirectory {
    bool found = false;
    uint32_t offset = 0;
    uint16_t count = 0;
    bool noteFree = false;
    bool walked = false;
};

LastDirectory FindLastDirectory(const ChainFile& chain, const uint8_t* head, uint32_t first) {
    uint32_t noted;
    // Pages are written with their directory last, so the noted one ends the file.
    if (ReadNote(head, chain.order, chain.size, noted)) {
        const DirectoryLink link = ReadLink(chain, noted);
        if (link.ok && link.next == 0 && noted + kClassicGeometry.Bytes(link.count) == chain.size)
            return {true, noted, link.count, true, false};
    }
    const bool checkNote = chain.size >= kNoteEnd && HasNoteMagic(head) && first >= kNoteEnd;
    const ChainEnd end = WalkToLastDirectory(chain, first, checkNote);
    return {end.ok, end.last, end.lastCount, end.noteFree, true};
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

TiffOutcome StartDocument(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return Refused(kTiffBadArgument, TiffCheck::Argument);
    LoadedPage loaded;
    if (TiffOutcome r = LoadPage(pagePath, loaded); Failed(r)) return r;
    // The document takes the page's byte order, so that the page goes in unchanged.
    const ByteOrder order = loaded.header.order;
    PagePlanner planner(loaded.source, loaded.header, order);
    if (TiffOutcome r = planner.ReadPage(); Failed(r)) return r;
    TailPlan plan;
    if (TiffOutcome r = planner.Layout(kNoteEnd, plan); Failed(r)) return r;
    uint8_t head[kNoteEnd] = {};
    head[0] = head[1] = order == ByteOrder::Little ? 'I' : 'M';
    Put16(head + 2, kClassicVersion, order);
    Put32(head + 4, plan.ifd, order);
    std::copy(kNoteMagic, kNoteMagic + sizeof kNoteMagic, head + kNoteAt);
    MakeNoteFields(head, order, plan.ifd, uint32_t(plan.end), head + 16);

    // The page may be the file that the document replaces: it is read from the spare
    // file's side only, and closed before the rename.
    const TiffOutcome failed = Refused(kTiffWriteFailed, TiffCheck::Write);
    SpareFile spare(documentPath);
    if (!spare.Create()) return failed;
    bool ok = WriteTail(loaded.source, plan, spare.file, 0, head, sizeof head);
    loaded.source.Close();
    return spare.Commit(ok) ? TiffOutcome() : failed;
}

// The document of an append, open for update: its size, and its header (and the note after
// it, when the file is long enough).
struct Document {
    LayerFile file;
    uint64_t size = 0;
    uint8_t head[kNoteEnd] = {};
    TiffHeader header;

    TiffOutcome Open(const char* path) {
        const TiffOutcome unreadable = Refused(kTiffDocumentUnreadable, TiffCheck::DocumentOpen);
        if (!file.Open(path, LayerFile::Mode::Update) || !file.Size(size)) return unreadable;
        if (size < kClassicHeaderBytes) return Refused(kTiffDocumentInvalid, TiffCheck::DocumentHeader);
        const size_t headBytes = size < kNoteEnd ? size_t(size) : kNoteEnd;
        if (!file.ReadAt(0, head, headBytes)) return unreadable;
        if (!ParseTiffHeader(head, headBytes, header) || header.big)
            return Refused(kTiffDocumentInvalid, TiffCheck::DocumentHeader);
        return {};
    }
};

void UpdateNote(LayerFile& doc, const uint8_t* head, ByteOrder order, const TailPlan& plan) {
    uint8_t fields[8];
    MakeNoteFields(head, order, plan.ifd, uint32_t(plan.end), fields);
    doc.WriteAt(16, fields, sizeof fields);
}

// Writes the planned tail past the document's end and links it in after `last`; what was
// written in part is cut off again.
TiffOutcome WriteAndLink(LoadedPage& loaded, const TailPlan& plan, Document& doc, const LastDirectory& last) {
    const uint32_t end = uint32_t(doc.size);
    static const uint8_t kPad = 0;
    bool written = false;
    try {
        written = WriteTail(loaded.source, plan, doc.file, end, &kPad, end & 1u);  // to an even offset
    } catch (const std::bad_alloc&) {
        doc.file.Truncate(end);
        throw;
    }
    // The one write that makes the page part of the document.
    uint8_t link[4];
    Put32(link, plan.ifd, doc.header.order);
    const uint64_t linkAt = kClassicGeometry.LinkAt(last.offset, last.count);
    if (!written || !doc.file.WriteAt(linkAt, link, sizeof link)) {
        // A link written in part is put back: the last directory ended the chain.
        static const uint8_t kNoLink[4] = {};
        if (written) doc.file.WriteAt(linkAt, kNoLink, sizeof kNoLink);
        doc.file.Truncate(end);  // what a full disk took in part is given back
        return Refused(kTiffWriteFailed, TiffCheck::Write);
    }
    return {};
}

TiffOutcome AppendPage(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return Refused(kTiffBadArgument, TiffCheck::Argument);
    LoadedPage loaded;
    if (TiffOutcome r = LoadPage(pagePath, loaded); Failed(r)) return r;

    Document doc;
    if (TiffOutcome r = doc.Open(documentPath); Failed(r)) return r;
    // A document is never a page of itself, by whatever path it is named. One file has one
    // size, and asking the OS which file a handle is costs an append more than its reads
    // under Wine: the files are compared only when their sizes agree.
    if (loaded.source.Size() == doc.size && loaded.source.File().SameFileAs(doc.file))
        return Refused(kTiffBadArgument, TiffCheck::OwnDocument);
    const ByteOrder order = doc.header.order;
    // The page is read in the document's order before the document is walked: a page
    // that cannot go in is refused first.
    PagePlanner planner(loaded.source, loaded.header, order);
    if (TiffOutcome r = planner.ReadPage(); Failed(r)) return r;
    if (doc.size > kMaxDocument) return Refused(kTiffTooLarge, TiffCheck::DocumentSize);
    const ChainFile chain{doc.file, uint32_t(doc.size), order};
    const uint32_t first = uint32_t(doc.header.first);
    const LastDirectory last = FindLastDirectory(chain, doc.head, first);
    if (!last.found) return Refused(kTiffDocumentInvalid, TiffCheck::DocumentChain);
    // A document made elsewhere may let image data or values lie over the link that the
    // append rewrites; changing them would change a page. The noted chain is this
    // component's own, written with every page's data before its directory.
    if (last.walked && !LinkIsFree(chain, first, last.offset))
        return Refused(kTiffDocumentInvalid, TiffCheck::DocumentLink);

    // The new page goes past the end, at an even offset, in the document's byte order.
    const uint32_t end = chain.size;
    TailPlan plan;
    if (TiffOutcome r = planner.Layout(end + (end & 1u), plan); Failed(r)) return r;
    if (TiffOutcome r = WriteAndLink(loaded, plan, doc, last); Failed(r)) return r;
    // A note that fails to update, even halfway, only costs the next append a walk.
    if (last.noteFree) UpdateNote(doc.file, doc.head, order, plan);
    // The page is linked in: from here on the append has happened.
    doc.file.Close();
    return {};
}

}  // namespace

// Memory that cannot be had is the one way left to throw; it must not leave the component.
// A spare file is removed by its owner on the way out; an append that was cut short has at
// most written unreferenced bytes past the document's end.
TiffOutcome StartMultiTiffWithReason(const char* documentPath, const char* pagePath) {
    try {
        return StartDocument(documentPath, pagePath);
    } catch (const std::bad_alloc&) {
        return Refused(kTiffOutOfMemory, TiffCheck::Memory);
    }
}

TiffOutcome AppendMultiTiffWithReason(const char* documentPath, const char* pagePath) {
    try {
        return AppendPage(documentPath, pagePath);
    } catch (const std::bad_alloc&) {
        return Refused(kTiffOutOfMemory, TiffCheck::Memory);
    }
}

int32_t StartMultiTiff(const char* documentPath, const char* pagePath) {
    return StartMultiTiffWithReason(documentPath, pagePath).result;
}

int32_t AppendMultiTiff(const char* documentPath, const char* pagePath) {
    return AppendMultiTiffWithReason(documentPath, pagePath).result;
}
