/*
 * Runs the setup dialog over the profile file that the caller's record names. RunSetupDialog hands
 * the record to the dialog procedure with the init message; OpenDialog keeps it in setupRecord,
 * loads PluginOptions and fills the controls from them. Command messages then go to a handler by
 * control id: OK updates PluginOptions and the file, Cancel writes nothing, Browse changes the
 * path field and starts the chosen program. The record must outlive the dialog, since OK reads the
 * settings path from it again.
 */
#include "config/setup_dialog.h"

#include <cstring>

#include "config/settings.h"
#include "config/setup_template.h"
#include "platform/win32_values.h"
#include "records/records.h"
#include "records/state.h"
#include "support/launcher.h"
#include "support/messages.h"

namespace {
constexpr uint32_t kExportPathSize = 1024;  // 1,023 characters and the NUL
constexpr uint32_t kBrowseFileSize = 200;
constexpr uint32_t kBrowseTitleSize = 49;
constexpr uint32_t kOpenFileRequestSize = 76;  // the form without the three newer fields
// One pair, description and pattern, then the empty text that ends the list.
const char kExecutableFilter[] = "32-bit Applications (*.exe)\0*.exe\0";

// Keeps four values of each control row; the position and size arguments are dropped.
#define SETUP_MODEL_CONTROL(text, id, atom, style, x, y, cx, cy) {text, id, atom, style},
const DialogControl kSetupControls[] = {SETUP_CONTROLS(SETUP_MODEL_CONTROL)};
#undef SETUP_MODEL_CONTROL

// The record that the open dialog was started with; host memory, kept only
// while the dialog is open.
const AppSetupRec* setupRecord = nullptr;

// The text belongs to the record and is not copied. Without a record the path is an empty text.
const char* SettingsPath() {
    return setupRecord != nullptr ? setupRecord->settingsPath : "";
}

// Label and field of the next number are usable only in continuous numbering.
void ApplyRadioRule(DialogHandle dialog) {
    const int continuous = g_platform.getCheck(dialog, ID_CONTINUOUS) != 0;
    g_platform.enableItem(dialog, ID_NEXT_LABEL, continuous);
    g_platform.enableItem(dialog, ID_NEXT_NUMBER, continuous);
}

void OpenDialog(DialogHandle dialog, const AppSetupRec* record) {
    // Comes first, because SettingsPath reads it for both loads below.
    setupRecord = record;
    // The options take the file's values now, whether the user confirms or not.
    LoadPluginOptions(SettingsPath());
    char exportPath[kExportPathSize];
    exportPath[0] = '\0';
    // The maximum leaves out the NUL: ReadTextSetting may write maximum + 1 bytes, so 1,023 fits
    // the 1,024-byte buffer exactly.
    ReadTextSetting(SETTING_EXPORT_APPLICATION, exportPath, kExportPathSize - 1, SettingsPath());

    g_platform.setCheck(dialog, ID_DOC_INDEX, PluginOptions.docIndexEnabled != 0);
    g_platform.setCheck(dialog, ID_IMG_INDEX, PluginOptions.imgIndexEnabled != 0);
    // A stored type equal to none of the three leaves every button unchecked; the number field is
    // then disabled, and OK stores continuous numbering unless the user picks another.
    g_platform.setCheck(dialog, ID_RESET_0, PluginOptions.resetType == NUMBERING_FROM_ZERO);
    g_platform.setCheck(dialog, ID_RESET_1, PluginOptions.resetType == NUMBERING_FROM_ONE);
    g_platform.setCheck(dialog, ID_CONTINUOUS, PluginOptions.resetType == NUMBERING_CONTINUOUS);
    g_platform.setItemUnsigned(dialog, ID_NEXT_NUMBER, PluginOptions.nextImageNumber);
    // Follows the checks above, since it reads ID_CONTINUOUS back from the dialog.
    ApplyRadioRule(dialog);
    g_platform.setItemText(dialog, ID_EXPORT_PATH, exportPath);
}

void ConfirmDialog(DialogHandle dialog) {
    // No button among the first two checked means continuous, whatever ID_CONTINUOUS says.
    NumberingMode mode = NUMBERING_CONTINUOUS;
    if (g_platform.getCheck(dialog, ID_RESET_0)) mode = NUMBERING_FROM_ZERO;
    else if (g_platform.getCheck(dialog, ID_RESET_1))
        mode = NUMBERING_FROM_ONE;
    const int docIndex = g_platform.getCheck(dialog, ID_DOC_INDEX);
    const int imgIndex = g_platform.getCheck(dialog, ID_IMG_INDEX);
    int translated = 0;
    // Read in every numbering mode, not only in continuous; a field that gives no number counts as
    // 0.
    uint32_t next = g_platform.getItemUnsigned(dialog, ID_NEXT_NUMBER, &translated);
    if (!translated) next = 0;

    PluginOptions.nextImageNumber = next;
    PluginOptions.resetType = mode;
    PluginOptions.docIndexEnabled = docIndex;
    PluginOptions.imgIndexEnabled = imgIndex;

    const char* settingsPath = SettingsPath();
    WriteIntegerSetting(SETTING_RESET_TYPE, mode, settingsPath);
    WriteIntegerSetting(SETTING_DOC_INDEX, docIndex, settingsPath);
    WriteIntegerSetting(SETTING_IMG_INDEX, imgIndex, settingsPath);
    // The file holds the last number, not the next: 42 is stored as 41. For 0 the subtraction
    // wraps and -1 is stored, which LoadPluginOptions turns back into 0.
    WriteLastImage(next, settingsPath);

    char exportPath[kExportPathSize];
    // This NUL covers a call that writes nothing, the one after the call a text that fills the
    // buffer.
    exportPath[0] = '\0';
    g_platform.getItemText(dialog, ID_EXPORT_PATH, exportPath, kExportPathSize);
    exportPath[kExportPathSize - 1] = '\0';
    // An empty field is stored as "<>" and reads back as empty; only a null value would remove the
    // key.
    WriteTextSetting(SETTING_EXPORT_APPLICATION, exportPath, settingsPath);
    g_platform.endDialog(dialog, kAnswerOk);
}

// Picks a program, puts its path in the field (saved only on OK) and tries it at once.
void BrowseForProgram(DialogHandle dialog) {
    char file[kBrowseFileSize];
    char fileTitle[kBrowseTitleSize];
    // The open-file dialog takes the buffer's first content as the preset name, so it must start
    // as a text.
    file[0] = '\0';
    fileTitle[0] = '\0';
    OpenFileRequest request;
    std::memset(&request, 0, sizeof request);
    request.structSize = kOpenFileRequestSize;
    request.owner = nullptr;
    request.filter = kExecutableFilter;
    request.filterIndex = 1;
    request.file = file;
    request.fileSize = kBrowseFileSize;
    request.fileTitle = fileTitle;
    request.fileTitleSize = kBrowseTitleSize;
    request.initialFolder = nullptr;
    request.title = "choisir un fichier";
    request.flags = kOpenFileCreatePrompt;
    // Without a chosen file the path field keeps its text.
    if (!g_platform.getOpenFileName(&request)) return;
    file[kBrowseFileSize - 1] = '\0';
    g_platform.setItemText(dialog, ID_EXPORT_PATH, file);
    // The path is already in the field and stays there when the start fails; -1 only brings up the
    // message.
    if (LaunchProgram(file, "") == -1) ShowInfo("Error CreateProcessEx");
}
}  // namespace

const DialogTemplate kSetupTemplate = {"SETUP", kSetupControls, sizeof kSetupControls / sizeof kSetupControls[0]};

intptr_t SetupDialogProcedure(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == DIALOG_INIT) {
        OpenDialog(dialog, reinterpret_cast<const AppSetupRec*>(lParam));
        return 1;
    }
    if (message != DIALOG_COMMAND) return 0;
    // The low word is the control id. The notification code in the high word is ignored, so any
    // notification from a listed control runs its handler.
    switch (int(wParam & 0xFFFF)) {
    case ID_RESET_0:
    case ID_RESET_1:
    case ID_CONTINUOUS: ApplyRadioRule(dialog); break;
    case ID_OK: ConfirmDialog(dialog); break;
    case ID_CANCEL: g_platform.endDialog(dialog, kAnswerCancel); break;
    case ID_BROWSE: BrowseForProgram(dialog); break;
    default: break;
    }
    return 1;
}

// `record` must not be null: its owner window is read before the dialog starts. After OK or Cancel
// the result is the answer given to endDialog.
intptr_t RunSetupDialog(const AppSetupRec* record) {
    intptr_t result = g_platform.runDialog(moduleInstance, &kSetupTemplate, record->ownerWindow, SetupDialogProcedure,
                                           reinterpret_cast<intptr_t>(record));
    // The record is the host's, so no pointer to it is kept past this call.
    setupRecord = nullptr;
    return result;
}
