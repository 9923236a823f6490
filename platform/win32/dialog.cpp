// The setup dialog: a real modal dialog from the plug-in's resources whose
// procedure is the portable one, and its controls.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "backend.h"

namespace {
// The portable procedure of the dialog that runs now. Modal dialogs nest on one
// thread, so the previous one is put back when a dialog ends.
DialogProcedure activeProcedure = nullptr;

INT_PTR CALLBACK DialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (activeProcedure == nullptr) return FALSE;
    return activeProcedure(dialog, message, wParam, lParam);
}

HWND Item(DialogHandle dialog, int id) {
    return GetDlgItem(static_cast<HWND>(dialog), id);
}
}  // namespace

// The template is the module's resource of that name (names match without case).
intptr_t win32::runDialog(void* module, const DialogTemplate* dialog, WindowHandle owner, DialogProcedure procedure,
                          intptr_t parameter) {
    if (dialog == nullptr || dialog->name == nullptr) return -1;
    const DialogProcedure previous = activeProcedure;
    activeProcedure = procedure;
    const INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(module), dialog->name, static_cast<HWND>(owner),
                                           DialogTrampoline, parameter);
    activeProcedure = previous;
    return result;
}

void win32::endDialog(DialogHandle dialog, intptr_t value) {
    EndDialog(static_cast<HWND>(dialog), value);
}

void win32::setCheck(DialogHandle dialog, int id, int state) {
    SendMessageA(Item(dialog, id), BM_SETCHECK, WPARAM(state), 0);
}

int win32::getCheck(DialogHandle dialog, int id) {
    return int(SendMessageA(Item(dialog, id), BM_GETCHECK, 0, 0));
}

void win32::setItemUnsigned(DialogHandle dialog, int id, uint32_t value) {
    SetDlgItemInt(static_cast<HWND>(dialog), id, value, FALSE);
}

uint32_t win32::getItemUnsigned(DialogHandle dialog, int id, int* translated) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(static_cast<HWND>(dialog), id, &ok, FALSE);
    if (translated != nullptr) *translated = ok ? 1 : 0;
    return value;
}

void win32::setItemText(DialogHandle dialog, int id, const char* text) {
    SetDlgItemTextA(static_cast<HWND>(dialog), id, text);
}

uint32_t win32::getItemText(DialogHandle dialog, int id, char* buffer, uint32_t size) {
    return GetDlgItemTextA(static_cast<HWND>(dialog), id, buffer, int(size));
}

void win32::enableItem(DialogHandle dialog, int id, int enable) {
    EnableWindow(Item(dialog, id), enable ? TRUE : FALSE);
}

// The request's own size is passed on (76: the form without the three newer
// fields), so the platform reads no field beyond it.
int win32::getOpenFileName(OpenFileRequest* request) {
    OPENFILENAMEA open;
    std::memset(&open, 0, sizeof open);
    open.lStructSize = request->structSize;
    open.hwndOwner = static_cast<HWND>(request->owner);
    open.lpstrFilter = request->filter;
    open.nFilterIndex = request->filterIndex;
    open.lpstrFile = request->file;
    open.nMaxFile = request->fileSize;
    open.lpstrFileTitle = request->fileTitle;
    open.nMaxFileTitle = request->fileTitleSize;
    open.lpstrInitialDir = request->initialFolder;
    open.lpstrTitle = request->title;
    open.Flags = request->flags;
    return GetOpenFileNameA(&open) ? 1 : 0;
}
