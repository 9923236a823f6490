// The host backend of the native build: the plug-in's logic is linked in, and
// the posix platform hands its message boxes, list-box lines and dialog to us.
#include <cstring>
#include <string>
#include <vector>

#include "host/host_backend.h"
#include "posix/posix_host.h"
#include "plugin/exports.h"

namespace {

// Stand-ins for the host's windows: only their identity matters.
char ownerWindow;
char listBox;

// Grows through CollectLine whenever the platform adds a list-box line, and is emptied by
// HostTakeListBoxLines.
std::vector<std::string> listBoxLines;
std::vector<DialogAction> queuedActions;
// May be null, so it is tested before each call.
HostDialogReader dialogReader = nullptr;
bool dialogLeftOpen = false;

// The open-file answer that a FILE_ANSWER or FILE_CANCEL action left for the next request.
enum { FILE_NONE, FILE_PATH, FILE_CANCELLED } pendingFile = FILE_NONE;
std::string pendingPath;

// A null text still counts as a line, an empty one, so the number of lines stays true.
void CollectLine(WindowHandle, const char* text) {
    listBoxLines.push_back(text ? text : "");
}

// Returns 1 with the path copied into the request, or 0 for no file. The answer is cleared before
// anything else, so it serves one request only. With nothing queued the reader gets
// ACT_FILE_CANCEL with the value -1, which tells this case from a cancel the script asked for.
int AnswerOpenFile(OpenFileRequest* request) {
    int kind = pendingFile;
    pendingFile = FILE_NONE;
    if (kind == FILE_NONE) {
        if (dialogReader) dialogReader(DialogAction{ACT_FILE_CANCEL, 0, ""}, -1, "");
        return 0;
    }
    if (kind == FILE_CANCELLED) return 0;
    // A name longer than the buffer is the platform's error: no file.
    if (request->file == nullptr || pendingPath.size() + 1 > request->fileSize) return 0;
    memcpy(request->file, pendingPath.c_str(), pendingPath.size() + 1);
    return 1;
}

// The observer hears of the action before it is carried out, so its transcript line comes ahead of
// whatever the action sets off.
void Perform(DialogHandle dialog, const DialogAction& action) {
    if (g_hostDialogActionObserver) g_hostDialogActionObserver(action);
    switch (action.kind) {
    case ACT_CLICK:
        // A disabled control ignores the click, though the observer has already been told of it.
        if (PosixDialogIsEnabled(dialog, action.id)) PosixDialogClick(dialog, action.id);
        break;
    case ACT_TYPE: PosixDialogType(dialog, action.id, action.text.c_str()); break;
    case ACT_ENTER:
        if (PosixDialogIsEnabled(dialog, 1)) PosixDialogClick(dialog, 1);
        break;
    case ACT_ESCAPE: PosixDialogClick(dialog, 2); break;
    case ACT_READ_CHECK:
        if (dialogReader) dialogReader(action, kDefaultPlatform.getCheck(dialog, action.id), "");
        break;
    case ACT_READ_ENABLED:
        if (dialogReader) dialogReader(action, PosixDialogIsEnabled(dialog, action.id), "");
        break;
    case ACT_READ_TEXT: {
        const char* text = PosixDialogGetText(dialog, action.id);
        if (dialogReader) dialogReader(action, 0, text ? text : "");
        break;
    }
    case ACT_FILE_ANSWER:
        // Nothing is opened here. The answer waits for the next open-file request, so it must be
        // queued ahead of the click that opens that dialog, and a second answer replaces the
        // first.
        pendingFile = FILE_PATH;
        pendingPath = action.text;
        break;
    case ACT_FILE_CANCEL: pendingFile = FILE_CANCELLED; break;
    }
}

void DriveDialog(DialogHandle dialog) {
    for (const DialogAction& action : queuedActions) {
        // An action can end the dialog, so this is asked before each one; the actions after that
        // point are not performed.
        if (PosixDialogHasEnded(dialog)) return;
        Perform(dialog, action);
    }
    // The actions ran out with the dialog still up. Clicking control 2, as Escape does, lets the
    // plug-in's call return, and the flag reports it.
    if (!PosixDialogHasEnded(dialog)) {
        dialogLeftOpen = true;
        PosixDialogClick(dialog, 2);
    }
}

}  // namespace

// Cannot fail, as the functions are linked in. The platform hooks are set here, before the caller
// can reach any of the plug-in's functions.
bool HostLoadPlugin(const char*, PluginApi* api, std::string*) {
    api->version = OutputFormatVersion;
    api->description = OutputFormatDescription;
    api->label = OutputFormatLabel;
    api->mode = OutputFormatMode;
    api->appOpen = OutputFormatAppOpen;
    api->appClose = OutputFormatAppClose;
    api->appSetup = OutputFormatAppSetup;
    api->display = OutputFormatDisplay;
    api->btcValidate = OutputFormatBtcValidate;
    api->process = OutputFormatProcess;
    PosixSetListBoxSink(CollectLine);
    PosixSetDialogDriver(DriveDialog);
    PosixSetOpenFileAnswerer(AnswerOpenFile);
    g_hostSetComponentRegistered = PosixSetComponentRegistered;
    PosixArmCrashPoint();
    return true;
}

// No COM natively: --com-apartment is accepted and changes nothing.
bool HostEnterApartment(std::string*) {
    return true;
}
bool HostLeaveApartment(std::string*) {
    return true;
}

bool HostSetCodePage(uint32_t codePage, std::string*) {
    PosixSetCodePage(codePage);
    return true;
}

bool HostIsLeadByte(unsigned char byte) {
    return kDefaultPlatform.isLeadByte(byte) != 0;
}

// A folder, or a file.
bool HostHold(const std::string& path, bool held) {
    // The path is tried as a file only when holding it as a folder gives 0.
    return PosixHoldFolder(path.c_str(), held ? 1 : 0) || PosixHoldFile(path.c_str(), held ? 1 : 0);
}

void HostSetBoxObserver(HostBoxObserver observer) {
    PosixSetMessageBoxAnswerer(observer);
}

void* HostOwnerWindow() {
    return &ownerWindow;
}
void* HostListBox() {
    return &listBox;
}

std::vector<std::string> HostTakeListBoxLines() {
    std::vector<std::string> lines;
    lines.swap(listBoxLines);
    return lines;
}

// Clears both flags that HostDialogLeftOpen and HostFileAnswerLeft report, so read those before
// queuing again.
void HostQueueDialogActions(const std::vector<DialogAction>& actions, HostDialogReader reader) {
    queuedActions = actions;
    dialogReader = reader;
    dialogLeftOpen = false;
    pendingFile = FILE_NONE;
}

bool HostDialogLeftOpen() {
    return dialogLeftOpen;
}

bool HostFileAnswerLeft() {
    return pendingFile != FILE_NONE;
}
