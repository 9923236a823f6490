// The exported entry points: each checks what it is given and hands on. No
// exception may cross into the host, so each one that does work catches all.
#include "plugin/exports.h"

#include <cstring>

#include "config/settings.h"
#include "config/setup_dialog.h"
#include "platform/win32_values.h"
#include "plugin/batch_events.h"
#include "plugin/preview.h"
#include "records/records.h"
#include "records/state.h"

namespace {
const char kDescription[] = "FR : Output Format : Fichier MIRSAK";
const char kLabel[] = "Fichiers MIRSAK";
// The sizes count the NUL: 35 + 1 and 15 + 1 characters. The two copies below write exactly this
// much into buffers whose size the host never states, so a longer text would overrun a buffer of
// the agreed minimum.
static_assert(sizeof kDescription == 36 && sizeof kLabel == 16, "fixed texts");

// Both bits must be set: 0x10010 passes, 0x10000 alone does not.
constexpr uint32_t kRequiredStructure = 0x10000 | 0x10;
constexpr int32_t kSetupCancelled = kAnswerCancel;
}  // namespace

SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatVersion() {
    return 0x0100;
}

// The host gives no size: it must supply at least 36 bytes.
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatDescription(char* buffer) {
    std::memcpy(buffer, kDescription, sizeof kDescription);
    // The returned length includes the NUL.
    return int32_t(sizeof kDescription);
}

// The host gives no size: it must supply at least 16 bytes.
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatLabel(int32_t, char* buffer) {
    std::memcpy(buffer, kLabel, sizeof kLabel);
    return int32_t(sizeof kLabel);
}

// Any mode but 1 is refused silently; the message box appears only when mode 1 comes without both
// structure bits.
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatMode(int32_t mode, uint32_t structureFlags) {
    if (mode != 1) return 0;
    if ((structureFlags & kRequiredStructure) == kRequiredStructure) return 1;
    try {
        g_platform.messageBox("A single-page TIF scan structure is required", "Output Format : Sample single-page TIF",
                              0);
    } catch (...) {
    }
    return 0;
}

SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatAppOpen(const void* record) {
    // The record is checked before the cast, so a null or foreign record is refused without
    // reading its fields.
    if (!IsValidRecord(record, kAppOpenSignature)) return 0;
    try {
        LoadPluginOptions(static_cast<const AppOpenRec*>(record)->settingsPath);
    } catch (...) {
        return 0;
    }
    return 1;
}

SALVENOR_EXPORT void SALVENOR_CALL OutputFormatAppClose() {}

SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatAppSetup(const void* record) {
    if (!IsValidRecord(record, kAppSetupSignature)) return kSetupCancelled;
    try {
        return int32_t(RunSetupDialog(static_cast<const AppSetupRec*>(record)));
    } catch (...) {
        // A failure gives the same answer as an invalid record or the user's Cancel.
        return kSetupCancelled;
    }
}

SALVENOR_EXPORT void SALVENOR_CALL OutputFormatDisplay(const void* record) {
    try {
        // The cast reads nothing; ShowBatchPreview checks the signature before using a field.
        ShowBatchPreview(static_cast<const DisplayRec*>(record));
    } catch (...) {
    }
}

SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatBtcValidate(const void* record) {
    try {
        return CheckBatchName(static_cast<const BtcValidateRec*>(record));
    } catch (...) {
        // A check that throws counts as a refused name.
        return 0;
    }
}

SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatProcess(uint32_t eventCode, const void* record) {
    try {
        // The record stays untyped here because its layout depends on the event code.
        return ProcessEvent(eventCode, record);
    } catch (...) {
        return 0;
    }
}

CSalvenor::CSalvenor() {}

CSalvenor& CSalvenor::operator=(const CSalvenor&) {
    return *this;
}
