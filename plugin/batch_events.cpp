#include "plugin/batch_events.h"

#include <cstring>

#include "config/settings.h"
#include "output/document_index.h"
#include "output/image_transfer.h"
#include "records/batch_names.h"
#include "records/events.h"
#include "records/records.h"
#include "records/state.h"
#include "rules/names.h"
#include "support/folders.h"
#include "text/format.h"
#include "text/text_or_empty.h"
#include "support/launcher.h"
#include "support/messages.h"

namespace {
// True when the host's `text` holds at most 259 characters; reads no further
// than that, whether or not a NUL comes.
bool HostTextFitsPath(const char* text) {
    for (uint32_t i = 0; i < kPathSize; ++i)
        if (text[i] == '\0') return true;
    return false;
}

// Copies a host text into a path field when it fits whole; otherwise the field
// stays empty and the result is false.
bool CopyHostText(char (&field)[kPathSize], const char* text) {
    field[0] = '\0';
    if (!HostTextFitsPath(text)) return false;
    std::strcpy(field, text);
    return true;
}

void CloseQuietly(FileHandle* file) {
    if (*file != nullptr) g_platform.closeFile(*file);
    *file = nullptr;
}

void CloseReporting(FileHandle* file, const char* path) {
    if (*file == nullptr) return;
    if (!g_platform.closeFile(*file)) ShowInfo("%s : Close file failed", path);
    *file = nullptr;
}

// The batch folder, output folder and batch name joined by a backslash. A '/' in
// the name names the same folder as a '\\' and is written as one, so that the
// batch's files and the export argument name the folder in one form whichever
// separator the host used. False when the path does not fit.
bool FormBatchFolder(const char* outputRoot, const char* batchName) {
    if (!FormatWhole(BatchContext.batchFolder, kPathSize, "%s\\%s", outputRoot, batchName)) return false;
    for (char* p = BatchContext.batchFolder + std::strlen(outputRoot) + 1; *p != '\0'; ++p)
        if (*p == '/') *p = '\\';
    return true;
}

// Creates one index file; on failure names it and leaves no handle.
bool CreateIndexFile(const char* path, FileHandle* file) {
    *file = g_platform.openFile(path, FILE_CREATE_WRITE);
    if (*file != nullptr) return true;
    ShowInfo("%s : Create file failed", path);
    return false;
}

int32_t AbortBtc(const NoRecord*) {
    CloseQuietly(&BatchContext.indexFile);
    CloseQuietly(&BatchContext.imagesFile);
    // Only a folder that this batch made is removed: never one that was there
    // before, nor one that a finished batch handed to the export application.
    if (BatchContext.outputRoot[0] != '\0' && BatchContext.batchName[0] != '\0' && BatchContext.folderCreated)
        DeleteFolderTree(BatchContext.batchFolder);
    BatchContext.folderCreated = 0;
    BatchContext.state = BATCH_ABORTED;
    return 1;
}

void ResetBatch() {
    // A file left open by an unfinished batch would otherwise stay open for good.
    CloseQuietly(&BatchContext.indexFile);
    CloseQuietly(&BatchContext.imagesFile);
    BatchContext.state = BATCH_IDLE;
    BatchContext.outputRoot[0] = '\0';
    BatchContext.batchName[0] = '\0';
    BatchContext.settingsPath[0] = '\0';
    // Cleared too, so that the end of a refused batch never names an earlier
    // batch's files or deletes an earlier batch's folder.
    BatchContext.batchFolder[0] = '\0';
    BatchContext.indexPath[0] = '\0';
    BatchContext.imagesPath[0] = '\0';
    BatchContext.folderCreated = 0;
    BatchContext.docNumber = 0;
    BatchContext.exportNumber = 0;
}

// True when the batch folder of `folderLength` characters can be listed (a folder
// too long to be listed later could be made but neither emptied nor removed again)
// and every index path that this batch will use fits. Checked before anything is
// created, so nothing is cut.
bool BatchPathsFit(size_t folderLength) {
    return FitsInPath(folderLength, kListPattern) &&
           (!PluginOptions.docIndexEnabled || FitsInPathWithName(folderLength, kIndexFileName)) &&
           (!PluginOptions.imgIndexEnabled || FitsInPathWithName(folderLength, kImagesFileName));
}

// The record is valid; ResetBatch has run before it was looked at.
int32_t StartBtc(const StartBtcRec* record) {
    const char* outputRoot = TextOrEmpty(record->outputRoot);
    const char* batchName = TextOrEmpty(record->batchName);
    const char* settingsPath = TextOrEmpty(record->settingsPath);
    // What EndBtc needs is kept before any check of the folder, so that the end of
    // a refused batch still reads its own settings file and starts its export
    // application. A text too long for its field is kept as none, never cut.
    const bool rootFits = CopyHostText(BatchContext.outputRoot, outputRoot);
    const bool settingsFit = CopyHostText(BatchContext.settingsPath, settingsPath);
    const bool nameFits = CopyHostText(BatchContext.batchName, batchName);
    BatchContext.exportNumber = record->exportNumber;
    BatchContext.imageNumber = FirstImageNumber();
    // Overlong texts are refused, naming the folder as the host gave it; the box
    // itself cuts at 1,023 characters, as every information box does.
    if (!rootFits || !settingsFit || !nameFits || !FormBatchFolder(outputRoot, batchName) ||
        !BatchPathsFit(std::strlen(BatchContext.batchFolder))) {
        BatchContext.batchFolder[0] = '\0';
        ShowInfo("%s\\%s : Create folder failed", outputRoot, batchName);
        return 0;
    }

    // A name that the platform would change makes a folder of another name,
    // which neither INDEX.DAT nor AbortBtc would find.
    if (!NameKeptAsGiven(batchName, g_platform.isLeadByte)) {
        ShowInfo("%s : Create folder failed", BatchContext.batchFolder);
        return 0;
    }
    if (FolderExists(BatchContext.batchFolder)) {
        ShowInfo("%s : Batch already exists", BatchContext.batchFolder);
        return 0;
    }
    if (!g_platform.createFolder(BatchContext.batchFolder)) {
        ShowInfo("%s : Create folder failed", BatchContext.batchFolder);
        return 0;
    }
    BatchContext.folderCreated = 1;
    if (PluginOptions.docIndexEnabled) {
        FormatWhole(BatchContext.indexPath, kPathSize, "%s\\%s", BatchContext.batchFolder, kIndexFileName);
        if (!CreateIndexFile(BatchContext.indexPath, &BatchContext.indexFile)) return 0;
    }
    if (PluginOptions.imgIndexEnabled) {
        FormatWhole(BatchContext.imagesPath, kPathSize, "%s\\%s", BatchContext.batchFolder, kImagesFileName);
        if (!CreateIndexFile(BatchContext.imagesPath, &BatchContext.imagesFile)) return 0;
    }
    BatchContext.state = BATCH_OPEN;
    return 1;
}

int32_t StartDoc(const StartDocRec*) {
    if (BatchContext.state == BATCH_OPEN) {
        BatchContext.docFirstImage = BatchContext.imageNumber;
        BatchContext.docNumber += 1;
    }
    return 1;
}

int32_t XferImg(const XferImgRec* record) {
    if (BatchContext.state != BATCH_OPEN) return 0;
    return TransferImages(record);
}

int32_t EndDoc(const EndDocRec* record) {
    if (BatchContext.state != BATCH_OPEN) return 0;
    if (BatchContext.indexFile != nullptr) WriteDocumentIndexLine(record);
    return 1;
}

int32_t EndBtc(const EndBtcRec*) {
    CloseReporting(&BatchContext.indexFile, BatchContext.indexPath);
    CloseReporting(&BatchContext.imagesFile, BatchContext.imagesPath);
    // From here the folder belongs to the export application: AbortBtc leaves it.
    BatchContext.folderCreated = 0;

    int32_t result = 0;
    if (BatchContext.state == BATCH_OPEN) {
        PluginOptions.nextImageNumber = BatchContext.imageNumber;
        WriteLastImage(BatchContext.imageNumber, BatchContext.settingsPath);
        result = 1;
        BatchContext.state = BATCH_IDLE;
    }

    char program[kMessageSize];
    program[0] = '\0';
    ReadTextSetting(SETTING_EXPORT_APPLICATION, program, kMessageSize - 1, BatchContext.settingsPath);
    // indexPath is empty unless this batch's StartBtc formed it.
    char argument[kMessageSize];
    FormatText(argument, sizeof argument, "PLOXA,%s,%d", BatchContext.indexPath, int(BatchContext.exportNumber));
    if (LaunchProgram(program, argument) == -1) ShowInfo("Error CreateProcessEx");
    return result;
}

// Runs one event's handler: a record that the event reads is checked first, and
// an invalid one is told and refused without the handler.
template <typename Record>
int32_t Dispatch(int32_t (*handler)(const Record*), const void* record, uint32_t signature, bool resetsFirst,
                 const char* event) {
    if (resetsFirst) ResetBatch();
    if (!IsValidRecord(record, signature)) {
        ShowInfo("Invalid struture (OBAP, %s)", event);
        return 0;
    }
    return handler(static_cast<const Record*>(record));
}

// An event that reads no record.
int32_t Dispatch(int32_t (*handler)(const NoRecord*), const void*, uint32_t, bool, const char*) {
    return handler(nullptr);
}
}  // namespace

int32_t ProcessEvent(uint32_t eventCode, const void* record) {
#define BATCH_EVENT_CASE(name, code, text, event, Record, signature, resets) \
    case name: return Dispatch(&event, record, signature, resets, #event);
    switch (eventCode) {
        BATCH_EVENTS(BATCH_EVENT_CASE)
    default: return 0;  // 5 and every unknown code: nothing to do
    }
#undef BATCH_EVENT_CASE
}
