// Performs the queued actions on the real setup dialog, one per timer tick on
// the host's thread, and answers the open-file dialog that Browse opens.
// Ticks also arrive inside the nested modal loops (message boxes, the open-file
// dialog); `busy` keeps an action from starting while another one runs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_backend.h"
#include "win32_host.h"

namespace {
constexpr UINT kTickMs = 20;
constexpr DWORD kStallTimeoutMs = 30000;  // no step for this long: the dialog is ended by force
constexpr int kFileNameCombo = 0x47C;     // cmb13: the explorer-style file name field
constexpr int kFileNameEdit = 0x480;      // edt1: the older form's file name field

std::vector<DialogAction> queue;
size_t nextAction = 0;
HostDialogReader reader = nullptr;
bool leftOpen = false;

HWND setup = nullptr;
DWORD lastProgressAt = 0;
UINT_PTR timer = 0;
bool busy = false;
bool escaped = false;

enum FileAnswer { ANSWER_NONE, ANSWER_OPEN, ANSWER_CANCEL };
FileAnswer pendingFile = ANSWER_NONE;
std::string pendingPath;
HWND fileDialog = nullptr;
bool fileHandled = false;
bool fileRefused = false;

bool Debug() {
    static const bool on = std::getenv("SALVENOR_HOST_DEBUG") != nullptr;
    return on;
}

void StopTicks() {
    if (timer != 0) KillTimer(nullptr, timer);
    timer = 0;
}

void PressCommand(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void AnswerFileDialog() {
    fileHandled = true;
    if (pendingFile == ANSWER_OPEN) {
        int field = GetDlgItem(fileDialog, kFileNameCombo) != nullptr ? kFileNameCombo : kFileNameEdit;
        SetDlgItemTextA(fileDialog, field, pendingPath.c_str());
        PressCommand(fileDialog, IDOK);
    } else {
        // No answer queued before the click that opened it: the script is told, as natively.
        if (pendingFile == ANSWER_NONE && reader != nullptr) reader(DialogAction{ACT_FILE_CANCEL, 0, ""}, -1, "");
        PressCommand(fileDialog, IDCANCEL);
    }
    pendingFile = ANSWER_NONE;
}

// What the dialog manager does for Enter when the focus is not on a push button.
void PressEnter() {
    const LRESULT defId = SendMessageA(setup, DM_GETDEFID, 0, 0);
    if (HIWORD(defId) == DC_HASDEFID) {
        HWND button = GetDlgItem(setup, LOWORD(defId));
        if (button == nullptr || IsWindowEnabled(button))
            SendMessageA(setup, WM_COMMAND, MAKEWPARAM(LOWORD(defId), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    } else {
        SendMessageA(setup, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(setup, IDOK)));
    }
}

// What the dialog manager does for Escape.
void PressEscape() {
    SendMessageA(setup, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(setup, IDCANCEL)));
}

void Perform(const DialogAction& action) {
    if (g_hostDialogActionObserver != nullptr) g_hostDialogActionObserver(action);
    HWND item = GetDlgItem(setup, action.id);
    switch (action.kind) {
    case ACT_CLICK:
        // A disabled control takes no click (a sent BM_CLICK would still reach it).
        if (item != nullptr && IsWindowEnabled(item)) SendMessageA(item, BM_CLICK, 0, 0);
        break;
    case ACT_TYPE:
        if (item != nullptr) SendMessageA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(action.text.c_str()));
        break;
    case ACT_ENTER: PressEnter(); break;
    case ACT_ESCAPE: PressEscape(); break;
    case ACT_READ_CHECK: {
        const int state = item != nullptr ? int(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
        if (reader != nullptr) reader(action, state, std::string());
        break;
    }
    case ACT_READ_ENABLED: {
        const int enabled = (item != nullptr && IsWindowEnabled(item)) ? 1 : 0;
        if (reader != nullptr) reader(action, enabled, std::string());
        break;
    }
    case ACT_READ_TEXT: {
        std::string text;
        if (item != nullptr) {
            const int length = GetWindowTextLengthA(item);
            std::vector<char> buffer(size_t(length < 0 ? 0 : length) + 1, '\0');
            GetWindowTextA(item, buffer.data(), int(buffer.size()));
            text = buffer.data();
        }
        if (reader != nullptr) reader(action, 0, text);
        break;
    }
    case ACT_FILE_ANSWER:
        pendingFile = ANSWER_OPEN;
        pendingPath = action.text;
        break;
    case ACT_FILE_CANCEL: pendingFile = ANSWER_CANCEL; break;
    }
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (setup == nullptr || !IsWindow(setup)) {
        StopTicks();
        return;
    }
    if (GetTickCount() - lastProgressAt > kStallTimeoutMs) {
        // Something never ended: close what is open, innermost first.
        if (Debug())
            std::fprintf(stderr, "driver: stalled, action %u of %u\n", unsigned(nextAction), unsigned(queue.size()));
        leftOpen = true;
        if (fileDialog != nullptr) PressCommand(fileDialog, IDCANCEL);
        EndDialog(setup, IDCANCEL);
        return;
    }
    if (fileDialog != nullptr) {
        if (!fileHandled) {
            AnswerFileDialog();
            lastProgressAt = GetTickCount();
        } else if (fileRefused) {
            fileRefused = false;
            PressCommand(fileDialog, IDCANCEL);
            lastProgressAt = GetTickCount();
        }
        return;
    }
    if (busy) return;
    busy = true;
    lastProgressAt = GetTickCount();
    if (nextAction < queue.size()) {
        Perform(queue[nextAction++]);
        lastProgressAt = GetTickCount();  // a started program may have kept the thread for long
    } else if (!escaped) {
        if (Debug()) std::fprintf(stderr, "driver: actions ran out, Escape\n");
        leftOpen = true;
        escaped = true;
        PressEscape();
    }
    busy = false;
}
}  // namespace

namespace hostwin {
void DriverSetupOpened(HWND dialog) {
    setup = dialog;
    lastProgressAt = GetTickCount();
    if (Debug()) std::fprintf(stderr, "driver: setup dialog up, %u actions queued\n", unsigned(queue.size()));
    busy = false;
    escaped = false;
    StopTicks();
    timer = SetTimer(nullptr, 0, kTickMs, Tick);
}

void DriverFileDialogOpened(HWND dialog) {
    fileDialog = dialog;
    fileHandled = false;
    fileRefused = false;
}

bool DriverIsFileDialog(HWND window) {
    return window != nullptr && window == fileDialog;
}

void DriverFileDialogRefused(HWND dialog) {
    if (dialog == fileDialog) fileRefused = true;
}

void DriverWindowDestroyed(HWND window) {
    if (window == fileDialog) fileDialog = nullptr;
    if (window == setup) {
        setup = nullptr;
        StopTicks();
    }
}
}  // namespace hostwin

void HostQueueDialogActions(const std::vector<DialogAction>& actions, HostDialogReader actionReader) {
    hostwin::InstallWatch();
    queue = actions;
    nextAction = 0;
    reader = actionReader;
    leftOpen = false;
    pendingFile = ANSWER_NONE;
    pendingPath.clear();
}

bool HostDialogLeftOpen() {
    return leftOpen;
}

bool HostFileAnswerLeft() {
    return pendingFile != ANSWER_NONE;
}
