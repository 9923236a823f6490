// The host's own windows: an owner for the setup dialog and a real list box
// for the preview.
#include <windows.h>

#include <string>
#include <vector>

#include "host/host_backend.h"
#include "win32_host.h"

namespace {
const char kOwnerClass[] = "CaptureHostOwner";
HWND owner = nullptr;
HWND listBox = nullptr;

HWND Owner() {
    if (owner != nullptr) return owner;
    hostwin::InstallWatch();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&windowClass);
    // Never shown: the dialog is placed from its client origin, the boxes need no visible owner.
    owner = CreateWindowExA(0, kOwnerClass, "capture-host", WS_OVERLAPPEDWINDOW, 40, 40, 640, 480, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    return owner;
}
}  // namespace

void* HostOwnerWindow() {
    return Owner();
}

void* HostListBox() {
    if (listBox != nullptr) return listBox;
    // No LBS_SORT: the lines stay in the order they were added.
    listBox = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 400, 300, Owner(),
                              reinterpret_cast<HMENU>(100), GetModuleHandleA(nullptr), nullptr);
    return listBox;
}

std::vector<std::string> HostTakeListBoxLines() {
    std::vector<std::string> lines;
    if (listBox == nullptr) return lines;
    const LRESULT count = SendMessageA(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(listBox, LB_GETTEXTLEN, WPARAM(i), 0);
        if (length < 0) continue;
        std::vector<char> text(size_t(length) + 1, '\0');
        SendMessageA(listBox, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        lines.emplace_back(text.data());
    }
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    return lines;
}

// The system's ANSI code page is the plug-in's: a script can only ask for the one there is.
bool HostSetCodePage(uint32_t codePage, std::string* error) {
    const UINT system = GetACP();
    if (system == codePage) return true;
    *error = "the system's ANSI code page is " + std::to_string(system) + ", not " + std::to_string(codePage);
    return false;
}

bool HostIsLeadByte(unsigned char byte) {
    return IsDBCSLeadByte(byte) != 0;
}
