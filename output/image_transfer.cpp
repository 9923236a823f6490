// XferImg: each present side of a sheet is copied into the batch folder under the
// running image number, added as a page to the document's multi-page file by the
// image-processing component, and listed in IMAGES.DAT.
#include "output/image_transfer.h"

#include "output/image_index.h"
#include "output/tiff_tag_reader.h"
#include "records/batch_names.h"
#include "records/records.h"
#include "records/state.h"
#include "text/format.h"
#include "text/text_or_empty.h"
#include "support/messages.h"

namespace {
// What a side leaves behind. Only the first lets the event go on.
enum SideOutcome {
    SIDE_LISTED_AND_ADVANCED,     // its line written (when IMAGES.DAT is open), its number advanced
    SIDE_ADVANCED_AFTER_FAILURE,  // its copy or its line failed, shown; its number advanced all the same
    SIDE_UNLISTED_NUMBER_KEPT,    // no line, and its number left to the next side
};

// What is known of a side's source from its one open: whether its size could be had.
struct SourceSize {
    bool known;
    uint32_t bytes;
};

// The path of image or document `number` in the batch folder; false when it does not fit.
bool BatchFilePath(char (&path)[kPathSize], uint32_t number) {
    return FormatWhole(path, kPathSize, "%s\\" BATCH_IMAGE_NAME, BatchContext.batchFolder,
                       static_cast<unsigned long>(number));
}

// True when `document` (open) is the file that `source` names, or when that cannot be
// told. One file has one size, and asking which file a handle is costs the platform far
// more than its size (under Wine, nine server requests against none): the two are
// compared as files only when their sizes agree.
bool IsSourceFile(const char* source, SourceSize size, FileHandle document) {
    uint32_t bytes = 0;
    if (size.known && g_platform.fileSize(document, &bytes) && bytes != size.bytes) return false;
    FileHandle file = g_platform.openFile(source, FILE_OPEN_READ);
    if (file == nullptr) return true;
    FileIdentity a, b;
    const bool known = g_platform.fileIdentity(file, &a) && g_platform.fileIdentity(document, &b);
    g_platform.closeFile(file);
    return !known || (a.volume == b.volume && a.index == b.index);
}

// True when `source` is the file of the current document or of an earlier one of the
// batch, judged by the files themselves, not by how their paths are spelled.
bool IsBatchDocument(const char* source, SourceSize size) {
    char path[kPathSize];
    for (uint32_t number = BatchContext.docNumber;; --number) {
        if (BatchFilePath(path, number)) {
            FileHandle document = g_platform.openFile(path, FILE_OPEN_READ);
            if (document != nullptr) {
                const bool same = IsSourceFile(source, size, document);
                g_platform.closeFile(document);
                if (same) return true;
            }
        }
        if (number <= 1) return false;
    }
}

// Where a side stands once its copy has been tried: its paths, and the file that is its page.
struct SidePlace {
    const char* source;
    char destination[kPathSize];
    char documentPath[kPathSize];
    const char* page;  // the copy, or the side's own image when the copy failed
    bool copyFailed;
    bool tagRead;  // `tag` holds the source's tag block already
    uint8_t tag[kImageTagBlockSize];
};

// After a failed copy the side's own image is the page, when it can be read and is
// no document file of the batch: a document is never a page of itself or of another.
// The source is opened once for its size and its tag block (for the line), and again
// only when a document's size is its own.
bool SourceCanBePage(SidePlace* place) {
    FileHandle file = g_platform.openFile(place->source, FILE_OPEN_READ);
    if (file == nullptr) return false;
    SourceSize size = {false, 0};
    size.known = g_platform.fileSize(file, &size.bytes) != 0;
    if (BatchContext.imagesFile != nullptr) {
        ReadTiffTag(file, kImageTag, place->tag, kImageTagBlockSize);
        place->tagRead = true;
    }
    g_platform.closeFile(file);
    if (IsBatchDocument(place->source, size)) return false;
    place->page = place->source;
    return true;
}

// Copies the side into the batch folder and settles its page. False when the side has
// nothing to store: it then ends as a side that the component refused (the copy
// message has told it), so that the next side takes its number and begins the
// document when this one would have.
bool PlaceSide(const XferImgRec* record, int side, SidePlace* place) {
    place->source = TextOrEmpty(record->sideImagePath[side]);
    place->page = place->destination;
    place->copyFailed = false;
    place->tagRead = false;
    if (!BatchFilePath(place->destination, BatchContext.imageNumber) ||
        !BatchFilePath(place->documentPath, BatchContext.docNumber)) {
        // A batch folder this long leaves no room for an image name: nothing can be
        // stored in it. The copy message names the file as it would have been (the
        // box cuts it as it cuts every text).
        ShowInfo("Copy %s\nto %s\\%08lu.TIF\nfailed", place->source, BatchContext.batchFolder,
                 static_cast<unsigned long>(BatchContext.imageNumber));
        return false;
    }
    if (g_platform.copyFileNoOverwrite(place->source, place->destination)) return true;
    // The destination name holds no copy of this side: nothing, an earlier image, or
    // the document file.
    ShowInfo("Copy %s\nto %s\nfailed", place->source, place->destination);
    place->copyFailed = true;
    return SourceCanBePage(place);
}

// One component operation for one page. Returns false after a failure, which is
// shown here. The instance and the COM initialisation never outlive the call.
bool AddPage(const char* documentPath, const char* pagePath, bool firstPage) {
    const int initialised = g_platform.comInitialize();
    ComObject object = g_platform.createImageProcess();
    if (object == nullptr) {
        ShowInfo("Creation of ImageProcess Object Failed (ACARC, StartDoc");
        if (initialised) g_platform.comUninitialize();
        return false;
    }
    int32_t value = 0;
    const int32_t hresult = g_platform.callImageProcess(object, firstPage ? IMAGE_START : IMAGE_APPEND, documentPath,
                                                        pagePath, &value);
    // A failing HRESULT means the operation did not do its work: the same as a
    // negative result value of that operation.
    const bool failed = hresult < 0 || value < 0;
    if (failed) ShowInfo(firstPage ? "Saving of multi-TIFF Failed" : "Creation of multi-TIFF Failed");
    g_platform.releaseImageProcess(object);
    if (initialised) g_platform.comUninitialize();
    return !failed;
}

// Adds the side's page, writes its line and advances the number.
SideOutcome StoreSide(const XferImgRec* record, int side) {
    SidePlace place;
    if (!PlaceSide(record, side, &place)) return SIDE_UNLISTED_NUMBER_KEPT;
    const bool firstPage = BatchContext.imageNumber == BatchContext.docFirstImage;
    if (!AddPage(place.documentPath, place.page, firstPage)) return SIDE_UNLISTED_NUMBER_KEPT;

    bool failed = place.copyFailed;
    if (BatchContext.imagesFile != nullptr) {
        const int32_t written = place.tagRead ? WriteImageIndexLineFromTag(record, side, place.tag)
                                              : WriteImageIndexLine(record, side);
        if (!written) failed = true;
    }
    BatchContext.imageNumber += 1;
    return failed ? SIDE_ADVANCED_AFTER_FAILURE : SIDE_LISTED_AND_ADVANCED;
}
}  // namespace

// Contract: 1 when every present side was copied, paged and listed; 0 after the
// first failure, which is shown, and no later side of the sheet is looked at.
// A side ended by the component, by an image that cannot be read or is a
// document file of the batch, or by a batch folder too long for its names, keeps
// its image number and has no IMAGES.DAT line.
int32_t TransferImages(const XferImgRec* record) {
    for (int side = 0; side < 2; ++side) {
        if (record->sideNumber[side] < 0) continue;
        const SideOutcome outcome = StoreSide(record, side);
        if (outcome != SIDE_LISTED_AND_ADVANCED) return 0;
    }
    return 1;
}
