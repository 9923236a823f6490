// XferImg: each present side of a sheet is copied into the batch folder under the
// running image number, added as a page to the document's multi-page file by the
// image-processing component, and listed in IMAGES.DAT.
#include "output/image_transfer.h"

#include "output/image_index.h"
#include "records/batch_names.h"
#include "records/records.h"
#include "records/state.h"
#include "text/case_fold.h"
#include "text/format.h"
#include "support/messages.h"

namespace {
enum SideOutcome { SIDE_STORED, SIDE_FAILED, SIDE_ENDS_EVENT };

char FoldPathChar(char c) {
    if (c == '/') return '\\';
    return FoldUpper(c);
}

// Windows paths name the same file whatever the case of their letters or the
// kind of their separators.
bool SamePath(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
    return *a == *b;
}

// True when `path` can be opened for reading now. A copy that failed for want
// of a readable source leaves nothing that the component could page either.
bool CanBeRead(const char* path) {
    FileHandle file = g_platform.openFile(path, FILE_OPEN_READ);
    if (file == nullptr) return false;
    g_platform.closeFile(file);
    return true;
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

SideOutcome StoreSide(const XferImgRec* record, int side) {
    const char* source = record->sideImagePath[side] != nullptr ? record->sideImagePath[side] : "";
    char destination[kPathSize];
    char documentPath[kPathSize];
    const bool fits = FormatWhole(destination, kPathSize, "%s\\" BATCH_IMAGE_NAME, BatchContext.batchFolder,
                                  static_cast<unsigned long>(BatchContext.imageNumber)) &&
                      FormatWhole(documentPath, kPathSize, "%s\\" BATCH_IMAGE_NAME, BatchContext.batchFolder,
                                  static_cast<unsigned long>(BatchContext.docNumber));
    if (!fits) {
        // A batch folder this long leaves no room for an image name: nothing can be
        // stored in it. The copy message names the file as it would have been (the
        // box cuts it as it cuts every text), and the number is kept.
        ShowInfo("Copy %s\nto %s\\%08lu.TIF\nfailed", source, BatchContext.batchFolder,
                 static_cast<unsigned long>(BatchContext.imageNumber));
        return SIDE_ENDS_EVENT;
    }

    bool failed = false;
    const char* page = destination;
    if (!g_platform.copyFileNoOverwrite(source, destination)) {
        ShowInfo("Copy %s\nto %s\nfailed", source, destination);
        failed = true;
        // A side whose own image is the document file (never a page of itself), or
        // cannot be read, has nothing to store: it ends as a side that the
        // component refused, without a line and keeping its number, so that the
        // next side takes its place (and begins the document when this one would
        // have). The copy message has told it already.
        if (SamePath(source, documentPath) || !CanBeRead(source)) return SIDE_ENDS_EVENT;
        // The destination name holds no copy of this side: nothing, an earlier
        // image, or the document file. The side's own image is the page.
        page = source;
    }
    if (!AddPage(documentPath, page, BatchContext.imageNumber == BatchContext.docFirstImage)) return SIDE_ENDS_EVENT;

    if (BatchContext.imagesFile != nullptr && !WriteImageIndexLine(record, side)) failed = true;
    BatchContext.imageNumber += 1;
    return failed ? SIDE_FAILED : SIDE_STORED;
}
}  // namespace

// Contract: 1 when every present side was copied, paged and listed; 0 after the
// first failure, which is shown, and no later side of the sheet is looked at.
// A side ended by the component, by an image that cannot be read or is the
// document file, or by a batch folder too long for its names, keeps its image
// number and has no IMAGES.DAT line.
int32_t TransferImages(const XferImgRec* record) {
    for (int side = 0; side < 2; ++side) {
        if (record->sideNumber[side] < 0) continue;
        const SideOutcome outcome = StoreSide(record, side);
        if (outcome != SIDE_STORED) return 0;
    }
    return 1;
}
