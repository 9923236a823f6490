// Opens the real setup dialog, checks that what it shows can be trusted as a
// picture, writes the dialog's screen rectangle to RECT-FILE once it is shown,
// and cancels it when DONE-FILE appears (or after a minute).
//   setupshot.exe SALVENOR.DLL SETTINGS.INI RECT-FILE DONE-FILE
// Checks, one line each on standard output: the dialog's font is the template's
// face itself, not a substitute with other metrics; the caption font that draws
// the close box is there; no label is wider than its control. Exit status 0
// when all hold and the rectangle was written, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "records/records.h"

namespace {
const char* rectFile = nullptr;
const char* doneFile = nullptr;
bool rectWritten = false;
bool checked = false;
int failures = 0;
DWORD startedAt = 0;

void Verdict(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// The face that the font mapper really gives for `font` (a substitute shows here).
void RealFace(HDC dc, HFONT font, char* face, int size, TEXTMETRICA& metrics) {
    HGDIOBJ old = SelectObject(dc, font);
    face[0] = '\0';
    GetTextFaceA(dc, size, face);
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
}

// Room for a control's text: a check box or radio button loses its box and the
// gap before the text; a push button its frame.
int TextRoom(HWND control, int clientWidth) {
    char cls[16] = "";
    GetClassNameA(control, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") != 0) return clientWidth;
    switch (GetWindowLongA(control, GWL_STYLE) & 0x0F) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE: return clientWidth - GetSystemMetrics(SM_CXMENUCHECK) - 4;
    case BS_GROUPBOX: return clientWidth - 16;
    default: return clientWidth - 2 * GetSystemMetrics(SM_CXEDGE) - 2;
    }
}

BOOL CALLBACK CheckLabel(HWND control, LPARAM) {
    char text[256] = "";
    GetWindowTextA(control, text, sizeof text);
    char cls[16] = "";
    GetClassNameA(control, cls, sizeof cls);
    if (text[0] == '\0' || lstrcmpiA(cls, "Edit") == 0) return TRUE;
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const int room = TextRoom(control, client.right - client.left);
    char line[400];
    wsprintfA(line, "label \"%s\" whole: %d px of text in %d px", text, int(extent.cx), room);
    Verdict(extent.cx <= room, line);
    return TRUE;
}

void CheckDialog(HWND dialog) {
    HDC dc = GetDC(dialog);
    char face[LF_FACESIZE] = "";
    TEXTMETRICA metrics{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    RealFace(dc, font, face, sizeof face, metrics);
    char line[200];
    wsprintfA(line, "dialog font is \"%s\" itself (%ld px high, %ld px average width)", face, metrics.tmHeight,
              metrics.tmAveCharWidth);
    Verdict(lstrcmpiA(face, "MS Sans Serif") == 0, line);
    // Wine draws the caption's buttons from Marlett's glyphs; without it they show as letters.
    HFONT marlett = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "Marlett");
    RealFace(dc, marlett, face, sizeof face, metrics);
    DeleteObject(marlett);
    wsprintfA(line, "the close box's font is \"%s\" (Marlett wanted)", face);
    Verdict(lstrcmpiA(face, "Marlett") == 0, line);
    ReleaseDC(dialog, dc);
    EnumChildWindows(dialog, CheckLabel, 0);
    std::fflush(stdout);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowA("#32770", "Configuration ");
    if (dialog == nullptr || !IsWindowVisible(dialog)) return;
    if (!checked) {
        CheckDialog(dialog);
        checked = true;
    }
    if (!rectWritten) {
        RECT rect;
        GetWindowRect(dialog, &rect);
        if (FILE* out = std::fopen(rectFile, "w")) {
            std::fprintf(out, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            std::fclose(out);
            rectWritten = true;
        }
        return;
    }
    if (GetFileAttributesA(doneFile) != INVALID_FILE_ATTRIBUTES || GetTickCount() - startedAt > 60000)
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: setupshot SALVENOR.DLL SETTINGS.INI RECT-FILE DONE-FILE\n");
        return 2;
    }
    rectFile = argv[3];
    doneFile = argv[4];
    HMODULE plugin = LoadLibraryA(argv[1]);
    typedef int32_t(__cdecl * SetupEntry)(const void*);
    SetupEntry setup = plugin != nullptr ? reinterpret_cast<SetupEntry>(
                                               reinterpret_cast<void*>(GetProcAddress(plugin, "OutputFormatAppSetup")))
                                         : nullptr;
    if (setup == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    HWND owner = CreateWindowExA(0, "STATIC", "capture-host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    AppSetupRec record{};
    record.header.signature = kAppSetupSignature;
    record.header.version = 1;
    record.settingsPath = argv[2];
    record.ownerWindow = owner;
    startedAt = GetTickCount();
    SetTimer(nullptr, 0, 100, Tick);
    const int32_t result = setup(&record);
    std::printf("setup ended with %d\n", result);
    if (!checked) std::printf("FAIL the dialog was never shown\n");
    return rectWritten && checked && failures == 0 ? 0 : 1;
}
