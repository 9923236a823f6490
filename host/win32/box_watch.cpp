// The window watch: a CBT hook on the host's thread. Every dialog-class window
// that becomes active is sorted out here: the plug-in's setup dialog, the
// common open-file dialog, the common dialog's own question, or a message box,
// whose caption, text and style are read back from its controls and which is
// answered as the observer says.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "host/host_backend.h"
#include "win32_host.h"

namespace {
HHOOK hook = nullptr;
HostBoxObserver boxObserver = nullptr;
HMODULE pluginModule = nullptr;
std::set<HWND> seen;  // windows already sorted out, until they are destroyed

constexpr int kTextId = 0xFFFF;                // the message text's static
constexpr int kIconIds[] = {0x14, 0x440};      // the icon's static: Windows, Wine
constexpr int kTryAgain = 10, kContinue = 11;  // IDTRYAGAIN, IDCONTINUE

// The button rows of the message box types, in the order they are laid out.
struct ButtonRow {
    uint32_t type;
    int ids[3];
    int count;
};
constexpr ButtonRow kRows[] = {
    {MB_OK, {IDOK}, 1},
    {MB_OKCANCEL, {IDOK, IDCANCEL}, 2},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 3},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 3},
    {MB_YESNO, {IDYES, IDNO}, 2},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, 2},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, kTryAgain, kContinue}, 3},
};

bool Debug() {
    static const bool on = std::getenv("SALVENOR_HOST_DEBUG") != nullptr;
    return on;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string text(size_t(length < 0 ? 0 : length) + 1, '\0');
    const int got = GetWindowTextA(window, &text[0], int(text.size()));
    text.resize(size_t(got < 0 ? 0 : got));
    return text;
}

// A child that is there to be seen: message boxes hide or destroy the buttons they do not use.
HWND ShownItem(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return nullptr;
    return (GetWindowLongA(item, GWL_STYLE) & WS_VISIBLE) ? item : nullptr;
}

bool IsMessageBox(HWND dialog) {
    HWND text = GetDlgItem(dialog, kTextId);
    if (text == nullptr || _stricmp(ClassOf(text).c_str(), "Static") != 0) return false;
    for (int id = IDOK; id <= kContinue; ++id)
        if (ShownItem(dialog, id) != nullptr) return true;
    return false;
}

// The style as far as the box shows it: its buttons and its icon.
uint32_t StyleOf(HWND box) {
    unsigned present = 0;
    for (int id = IDOK; id <= kContinue; ++id)
        if (id != IDHELP && ShownItem(box, id) != nullptr) present |= 1u << id;
    uint32_t style = 0;
    const ButtonRow* row = nullptr;
    for (const ButtonRow& candidate : kRows) {
        unsigned mask = 0;
        for (int i = 0; i < candidate.count; ++i) mask |= 1u << candidate.ids[i];
        if (mask == present) row = &candidate;
    }
    // The default button cannot be told reliably at activation: MB_DEFBUTTONn is not recovered.
    if (row != nullptr) style |= row->type;
    if (ShownItem(box, IDHELP) != nullptr) style |= MB_HELP;

    struct IconStyle {
        LPCSTR icon;
        uint32_t style;
    };
    const IconStyle icons[] = {{IDI_HAND, MB_ICONHAND},
                               {IDI_QUESTION, MB_ICONQUESTION},
                               {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                               {IDI_ASTERISK, MB_ICONASTERISK}};
    for (int iconId : kIconIds) {
        HWND item = ShownItem(box, iconId);
        if (item == nullptr) continue;
        const HICON shown = reinterpret_cast<HICON>(SendMessageA(item, STM_GETICON, 0, 0));
        if (shown == nullptr) continue;
        for (const IconStyle& icon : icons)
            if (LoadIconA(nullptr, icon.icon) == shown) style |= icon.style;
    }
    return style;
}

// The answer goes in as the click of that button would: a command to the box.
void Answer(HWND box, int id) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

int DefaultAnswer(HWND box) {
    const int order[] = {IDOK, IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE, kTryAgain, kContinue};
    for (int id : order)
        if (ShownItem(box, id) != nullptr) return id;
    return IDCANCEL;
}

void DumpChildren(HWND dialog) {
    HWND child = GetWindow(dialog, GW_CHILD);
    for (; child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        std::fprintf(stderr, "  child id=%#x class=%s style=%#lx text=[%s]\n", unsigned(GetDlgCtrlID(child)),
                     ClassOf(child).c_str(), static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)),
                     TextOf(child).c_str());
}

void OnActivate(HWND window) {
    // Wine also reports the activation of other processes' windows on the same
    // desktop (other test runs): only this thread's windows are the plug-in's.
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return;
    if (ClassOf(window) != "#32770") return;
    if (!seen.insert(window).second) return;
    const HMODULE instance = reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    const std::string caption = TextOf(window);
    if (Debug()) {
        std::fprintf(stderr, "watch: dialog [%s] instance=%p owner=%p defid=%#lx\n", caption.c_str(),
                     static_cast<void*>(instance), static_cast<void*>(GetWindow(window, GW_OWNER)),
                     static_cast<unsigned long>(SendMessageA(window, DM_GETDEFID, 0, 0)));
        DumpChildren(window);
    }
    if ((pluginModule != nullptr && instance == pluginModule) || caption == "Configuration ") {
        hostwin::DriverSetupOpened(window);
        return;
    }
    if (IsMessageBox(window)) {
        HWND owner = GetWindow(window, GW_OWNER);
        if (hostwin::DriverIsFileDialog(owner)) {
            // The open-file dialog's own question ("create it?"): not the plug-in's box.
            if (ShownItem(window, IDYES) != nullptr) {
                Answer(window, IDYES);
            } else {
                Answer(window, DefaultAnswer(window));
                hostwin::DriverFileDialogRefused(owner);
            }
            return;
        }
        char text[4096] = "";
        GetDlgItemTextA(window, kTextId, text, sizeof text);
        const uint32_t style = StyleOf(window);
        const int answer = boxObserver != nullptr ? boxObserver(caption.c_str(), text, style) : DefaultAnswer(window);
        Answer(window, answer);
        return;
    }
    const HMODULE commonDialogs = GetModuleHandleA("comdlg32.dll");
    if (commonDialogs != nullptr && instance == commonDialogs) hostwin::DriverFileDialogOpened(window);
}

LRESULT CALLBACK WatchProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        OnActivate(reinterpret_cast<HWND>(wParam));
    } else if (code == HCBT_DESTROYWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (seen.erase(window) != 0) hostwin::DriverWindowDestroyed(window);
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}
}  // namespace

namespace hostwin {
void InstallWatch() {
    if (hook == nullptr) hook = SetWindowsHookExA(WH_CBT, WatchProcedure, nullptr, GetCurrentThreadId());
}

void SetPluginModule(HMODULE module) {
    pluginModule = module;
}

HMODULE PluginModule() {
    return pluginModule;
}
}  // namespace hostwin

void HostSetBoxObserver(HostBoxObserver observer) {
    hostwin::InstallWatch();
    boxObserver = observer;
}
