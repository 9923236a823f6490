#include "plugin/preview.h"

#include "records/batch_names.h"
#include "records/records.h"
#include "records/state.h"
#include "rules/names.h"
#include "support/folders.h"
#include "text/format.h"
#include "support/messages.h"

namespace {
// A preview line is only shown, never used as a path: one that passes the
// 259 characters of its buffer is shown as far as it goes.
void AddLine(WindowHandle listBox, const char* format, ...) {
    char line[kPathSize];
    va_list args;
    va_start(args, format);
    FormatTextV(line, sizeof line, format, args);
    va_end(args);
    g_platform.addListBoxLine(listBox, line);
}

}  // namespace

void ShowBatchPreview(const DisplayRec* record) {
    if (!IsValidRecord(record, kDisplaySignature)) return;
    const uint32_t first = FirstImageNumber();
    WindowHandle listBox = record->listBox;
    AddLine(listBox, "%s", record->outputRoot);
    AddLine(listBox, " \t>\t%s", record->batchName);
    if (PluginOptions.docIndexEnabled) AddLine(listBox, " \t \t|\t%s", kIndexFileName);
    if (PluginOptions.imgIndexEnabled) AddLine(listBox, " \t \t|\t%s", kImagesFileName);
    AddLine(listBox, " \t \t|\t%lu.TIF", static_cast<unsigned long>(first));
    AddLine(listBox, " \t \t|\t%lu.TIF", static_cast<unsigned long>(uint32_t(first + 1)));
    AddLine(listBox, " \t \t|\t\t\xB0");
}

// A name whose folder path would pass 255 characters could never become a batch
// folder (its folder could not be listed), and looking up a cut path would answer
// about another folder: it is refused with a message naming the whole path.
int32_t CheckBatchName(const BtcValidateRec* record) {
    if (!IsValidRecord(record, kBtcValidateSignature)) return 0;
    char folder[kPathSize];
    if (!FormatWhole(folder, sizeof folder, "%s\\%s", record->outputRoot, record->batchName) ||
        !FolderIsListable(folder)) {
        ShowInfo("%s\\%s : Batch folder path too long", record->outputRoot, record->batchName);
        return 0;
    }
    // A name that the platform would change could never become the batch folder.
    if (!NameKeptAsGiven(record->batchName, g_platform.isLeadByte)) {
        ShowInfo("%s : Create folder failed", folder);
        return 0;
    }
    if (FolderExists(folder)) {
        ShowInfo("%s : Batch already exists", folder);
        return 0;
    }
    return 1;
}
