// Loads the built plug-in through the win32 host backend and prints what it
// sees: entry-point results, every message box (caption, text, style) and its
// answer, list-box lines and setup-dialog read-backs. The output is compared
// with hostprobe.expected.
//   hostprobe.exe SALVENOR.DLL WORK-FOLDER SAMPLES-FOLDER
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_backend.h"
#include "records/events.h"
#include "records/records.h"

// Defined by the script player in capture-host; this probe stands in for it.
HostDialogActionObserver g_hostDialogActionObserver = nullptr;
// Stays null unless other code sets it, so ComponentBatch tests it before use. It is called with 0
// to make the component look unregistered and with 1 to bring it back.
void (*g_hostSetComponentRegistered)(int) = nullptr;

namespace {
// Both folders are set in main before anything is printed through Shown, which replaces them by
// fixed names so that the output does not depend on the machine.
std::string work;
std::string samplesFolder;
// The answer OnBox gives to the next box. OwnBoxes changes it and sets it back to IDOK, which the
// other groups count on.
int nextAnswer = IDOK;

// Changes the text in place, replacing every occurrence.
void Replace(std::string& text, const std::string& what, const char* by) {
    // An empty string is found at position 0 every time, so without this return the loop would not
    // end.
    if (what.empty()) return;
    // The search starts from the front again after a replacement, so the new text must not contain
    // the old one.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what)) text.replace(at, what.size(), by);
}

// Texts as printed: the machine's folders by name, control characters and
// bytes beyond ASCII escaped.
std::string Shown(std::string text) {
    // The work folder goes first, so a samples folder lying inside it is printed as a path under
    // <work>.
    Replace(text, work, "<work>");
    Replace(text, samplesFolder, "<samples>");
    std::string shown;
    // Read as unsigned char, so that bytes from 0x80 up count as 128 to 255 and reach the escape;
    // a carriage return, for example, becomes \x0D. A backslash is not escaped itself, which keeps
    // paths readable.
    for (unsigned char c : text) {
        char escaped[8];
        if (c == '\n') shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
            shown += escaped;
        } else
            shown += char(c);
    }
    return shown;
}

// Registered in main. The value returned is the answer for the box, and the line is printed before
// the call that raised the box reports its own result.
int OnBox(const char* caption, const char* text, uint32_t style) {
    std::printf("  box caption=[%s] text=[%s] style=%#x answer=%d\n", Shown(caption).c_str(), Shown(text).c_str(),
                unsigned(style), nextAnswer);
    return nextAnswer;
}

const char* KindName(DialogActionKind kind) {
    switch (kind) {
    case ACT_CLICK: return "click";
    case ACT_TYPE: return "type";
    case ACT_ENTER: return "enter";
    case ACT_ESCAPE: return "escape";
    case ACT_READ_CHECK: return "check";
    case ACT_READ_ENABLED: return "enabled";
    case ACT_READ_TEXT: return "text";
    case ACT_FILE_ANSWER: return "file";
    case ACT_FILE_CANCEL: return "file-cancel";
    }
    return "?";
}

// Installed in main as the action observer; for actions that carry no text the brackets stay
// empty.
void OnAction(const DialogAction& action) {
    std::printf("  action %s %d [%s]\n", KindName(action.kind), action.id, Shown(action.text).c_str());
}

// Goes along with the queued actions to receive read-backs. Text reads use the text argument, the
// check and enabled reads the number.
void OnRead(const DialogAction& action, int value, const std::string& text) {
    if (action.kind == ACT_READ_TEXT)
        std::printf("    read %s %d = [%s]\n", KindName(action.kind), action.id, Shown(text).c_str());
    else
        std::printf("    read %s %d = %d\n", KindName(action.kind), action.id, value);
}

// Bytes of a poisoned buffer that a call changed: the count up to the last one.
size_t Written(const unsigned char* buffer, size_t size) {
    // Holds an index plus one, so 0 means the buffer was left alone, and "abc" with its terminator
    // gives 4. A final byte that is really 0xCC cannot be told from the fill.
    size_t last = 0;
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != 0xCC) last = i + 1;
    return last;
}

void FixedTexts(const PluginApi& api) {
    std::printf("version %d\n", api.version());
    unsigned char buffer[64];
    std::memset(buffer, 0xCC, sizeof buffer);
    int32_t result = api.description(reinterpret_cast<char*>(buffer));
    // The nul flag looks at byte 35, the 36th, while written tells how far the call reached. The
    // text is printed with %s, so it relies on the call having stored a terminator.
    std::printf("description %d written=%u nul=%d [%s]\n", result, unsigned(Written(buffer, sizeof buffer)),
                buffer[35] == 0, reinterpret_cast<char*>(buffer));
    // Zero, a negative and a large number show whether the first argument has any influence on the
    // label.
    for (int32_t first : {0, -1, 0x12345678}) {
        // Filled again for each call, so that bytes from an earlier text are not counted as
        // written by this one.
        std::memset(buffer, 0xCC, sizeof buffer);
        result = api.label(first, reinterpret_cast<char*>(buffer));
        std::printf("label(%d) %d written=%u nul=%d [%s]\n", first, result, unsigned(Written(buffer, sizeof buffer)),
                    buffer[15] == 0, reinterpret_cast<char*>(buffer));
    }
}

void Modes(const PluginApi& api) {
    struct Case {
        int32_t mode;
        uint32_t flags;
    };
    // Mode 1 is tried with both bits of 0x10010, with every bit, with either bit alone and with
    // none; then modes 0 and 2 get the flags of the first case.
    const Case cases[] = {{1, 0x10010}, {1, 0xFFFFFFFF}, {1, 0x10000}, {1, 0x10}, {1, 0}, {0, 0x10010}, {2, 0x10010}};
    for (const Case& c : cases) {
        // Printed before the call, so that any box it raises is listed between this line and the
        // result.
        std::printf("mode(%d, %#x)\n", c.mode, unsigned(c.flags));
        std::printf("  = %d\n", api.mode(c.mode, c.flags));
    }
}

// The watch itself, on boxes of known style that the probe shows.
void OwnBoxes() {
    struct Case {
        uint32_t style;
        int answer;
    };
    // Each answer is a button that its style really has, such as IDNO for a yes/no box. The
    // retry/cancel style comes twice so that both its buttons are tried.
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OK | MB_ICONINFORMATION, IDOK},
                          {MB_OK | MB_ICONHAND, IDOK},
                          {MB_OK | MB_ICONEXCLAMATION, IDOK},
                          {MB_YESNO | MB_ICONQUESTION, IDNO},
                          {MB_OKCANCEL, IDCANCEL},
                          {MB_ABORTRETRYIGNORE, IDIGNORE},
                          {MB_YESNOCANCEL, IDYES},
                          {MB_RETRYCANCEL, IDRETRY},
                          {MB_RETRYCANCEL, IDCANCEL},
                          {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL}};
    for (const Case& c : cases) {
        // Must be set before MessageBoxA, which does not return until the box has been answered.
        nextAnswer = c.answer;
        char caption[32];
        // The caption carries the style: a yes/no box with a question icon is 0x4 | 0x20, so
        // "probe 0x24". The style that OnBox reports can be compared with it.
        std::snprintf(caption, sizeof caption, "probe %#x", unsigned(c.style));
        std::printf("own box %#x\n", unsigned(c.style));
        // This number should equal the answer on the box line above it.
        std::printf("  = %d\n", MessageBoxA(nullptr, "line one\nline two", caption, c.style));
    }
    // Later groups expect their boxes to be answered with OK.
    nextAnswer = IDOK;
}

// Runs one setup dialog with a prepared list of actions. The record borrows the settings path, so
// the string has to outlive the call.
void Setup(const PluginApi& api, const char* title, const std::vector<DialogAction>& actions,
           const std::string& settings) {
    std::printf("setup: %s\n", title);
    AppSetupRec record{};
    record.header.signature = kAppSetupSignature;
    record.header.version = 1;
    record.settingsPath = settings.c_str();
    record.ownerWindow = HostOwnerWindow();
    // Queued before the call, so that the actions are waiting when the dialog opens.
    HostQueueDialogActions(actions, OnRead);
    const int32_t result = api.appSetup(&record);
    std::printf("  = %d left-open=%d\n", result, HostDialogLeftOpen() ? 1 : 0);
}

void Dialogs(const PluginApi& api) {
    // The scripts below share this settings file, so their order counts: the third types 7 and
    // C:\export.exe and confirms with Enter, and the fourth opens the dialog again and reads those
    // fields.
    const std::string settings = work + "\\probe.ini";
    // Removes what an earlier run saved; otherwise the first script would not see the defaults.
    DeleteFileA(settings.c_str());

    // Filled in like a proper setup record except for the signature, so a refusal can be put down
    // to that alone.
    AppSetupRec bad{};
    bad.header.signature = kAppOpenSignature;
    bad.header.version = 1;
    bad.settingsPath = settings.c_str();
    bad.ownerWindow = HostOwnerWindow();
    // Replaces the script with an empty one, as no dialog is expected.
    HostQueueDialogActions({}, OnRead);
    std::printf("setup: wrong signature\n  = %d left-open=%d\n", api.appSetup(&bad), HostDialogLeftOpen() ? 1 : 0);

    // Reads the untouched state first, then clicks and reads again, so the output shows how one
    // control changes others. It leaves with Escape after typing 41.
    Setup(api, "defaults, then continuous",
          {{ACT_READ_CHECK, 1000, ""},
           {ACT_READ_CHECK, 1001, ""},
           {ACT_READ_ENABLED, 1000, ""},
           {ACT_READ_CHECK, 1002, ""},
           {ACT_READ_CHECK, 1003, ""},
           {ACT_READ_CHECK, 1004, ""},
           {ACT_READ_ENABLED, 1005, ""},
           {ACT_READ_ENABLED, 1006, ""},
           {ACT_READ_TEXT, 1006, ""},
           {ACT_READ_TEXT, 1008, ""},
           {ACT_CLICK, 1000, ""},
           {ACT_READ_CHECK, 1000, ""},
           {ACT_CLICK, 1004, ""},
           {ACT_READ_CHECK, 1003, ""},
           {ACT_READ_ENABLED, 1005, ""},
           {ACT_READ_ENABLED, 1006, ""},
           {ACT_TYPE, 1006, "41"},
           {ACT_ESCAPE, 0, ""}},
          settings);
    const std::string missing = work + "\\no such program.exe";
    // The file answer is queued ahead of the click on 1010, because it has to be ready when that
    // click asks for a file.
    Setup(api, "browse: a missing program is accepted, then cannot start",
          {{ACT_FILE_ANSWER, 0, missing}, {ACT_CLICK, 1010, ""}, {ACT_READ_TEXT, 1008, ""}, {ACT_ESCAPE, 0, ""}},
          settings);
    Setup(api, "browse cancelled, then OK",
          {{ACT_FILE_CANCEL, 0, ""},
           {ACT_CLICK, 1010, ""},
           {ACT_READ_TEXT, 1008, ""},
           {ACT_CLICK, 1002, ""},
           {ACT_TYPE, 1006, "7"},
           {ACT_TYPE, 1008, "C:\\export.exe"},
           {ACT_ENTER, 0, ""}},
          settings);
    // Holds reads and no closing action, which is the case the left-open flag is there to show.
    Setup(
        api, "opened again after OK, nothing done",
        {{ACT_READ_CHECK, 1002, ""}, {ACT_READ_TEXT, 1006, ""}, {ACT_READ_TEXT, 1008, ""}, {ACT_READ_ENABLED, 1006, ""}},
        settings);
}

// Lets the plug-in fill the host's list box from a display record and prints the lines it finds
// there.
void Preview(const PluginApi& api) {
    DisplayRec record{};
    record.header.signature = kDisplaySignature;
    record.header.version = 1;
    record.outputRoot = "C:\\Scans";
    record.batchName = "B0001";
    record.listBox = HostListBox();
    api.display(&record);
    std::printf("display\n");
    for (const std::string& line : HostTakeListBoxLines()) std::printf("  line [%s]\n", Shown(line).c_str());
    // A second take, to show whether the first one emptied the list.
    std::printf("  after take: %u lines\n", unsigned(HostTakeListBoxLines().size()));
}

// The record goes through as an untyped pointer, so the caller must pair the code with the right
// record. The name is printed first, which puts any box lines between it and the result.
void Event(const PluginApi& api, const char* name, uint32_t code, const void* record) {
    std::printf("process(%s)\n", name);
    std::printf("  = %d\n", api.process(code, record));
}

// A batch through the real component, made to look unregistered for one side
// and registered again: the creation message, then (same number again) the
// copy message, then pages again. Numbering continues from 100 so that no
// image copy takes a document file's name.
void ComponentBatch(const PluginApi& api, const std::string& samples) {
    std::printf("component batch\n");
    if (g_hostSetComponentRegistered == nullptr) {
        std::printf("  no component switch\n");
        return;
    }
    const std::string settings = work + "\\batch.ini";
    const char text[] = "[OutputSPTIF]\r\nDocIndex=<0>\r\nImgIndex=<0>\r\nResetType=<2>\r\nLastImage=<99>\r\n";
    // CREATE_ALWAYS replaces the settings of an earlier run, so the last image number starts from
    // 99 again.
    HANDLE file = CreateFileA(settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    DWORD written = 0;
    // The length leaves out the terminator of the array, which does not belong in the file.
    WriteFile(file, text, sizeof text - 1, &written, nullptr);
    // The file was opened without sharing, so it must be closed before appOpen is told to use it.
    CloseHandle(file);
    const std::string root = work + "\\out";
    // The result is not looked at: the folder may be there from an earlier run.
    CreateDirectoryA(root.c_str(), nullptr);

    AppOpenRec open{};
    open.header = {kAppOpenSignature, 1};
    open.settingsPath = settings.c_str();
    std::printf("appopen = %d\n", api.appOpen(&open));
    StartBtcRec start{};
    start.header = {kStartBtcSignature, 1};
    start.outputRoot = root.c_str();
    start.settingsPath = settings.c_str();
    start.batchName = "C";
    Event(api, "StartBtc", 1, &start);
    StartDocRec doc{};
    doc.header = {kStartDocSignature, 1};
    Event(api, "StartDoc", 2, &doc);

    // Named strings, because the record keeps bare pointers into them across several events.
    const std::string page1 = samples + "\\g4_a4_200dpi_p1.tif", page2 = samples + "\\g4_a4_200dpi_p2.tif";
    XferImgRec side{};
    side.header = {kXferImgSignature, 1};
    side.sideNumber[0] = 0;
    // The second side gets -1 and keeps the null path of the zeroed record, so one image is passed
    // per event.
    side.sideNumber[1] = -1;
    side.sideText[0] = "00000000000";
    side.sideImagePath[0] = page1.c_str();
    Event(api, "XferImg, first page", 3, &side);
    side.sideImagePath[0] = page2.c_str();
    // Holds for a single event; the switch is put back before the same page is sent again.
    g_hostSetComponentRegistered(0);
    Event(api, "XferImg, component unregistered", 3, &side);
    g_hostSetComponentRegistered(1);
    Event(api, "XferImg, registered again: same number", 3, &side);
    Event(api, "XferImg, next number", 3, &side);
    const std::string batch = root + "\\C";
    // Counting on from 99, the events are laid out for 100, then 101 tried twice, then 102.
    // 00000001.TIF is looked for as well because a document file has its own numbering.
    for (const char* name : {"00000001.TIF", "00000100.TIF", "00000101.TIF", "00000102.TIF"})
        std::printf(
            "  %s %s\n", name,
            GetFileAttributesA((batch + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES ? "exists" : "missing");
    // Comes after the listing, since the next line looks whether the abort took the batch folder
    // away.
    Event(api, "AbortBtc", 0, &doc);
    std::printf("  batch folder %s\n",
                GetFileAttributesA(batch.c_str()) != INVALID_FILE_ATTRIBUTES ? "exists" : "removed");
}

// Passes a bare header with the signature of another record. There are no fields behind it, so the
// signature has to be refused before anything further is read.
void InvalidEvent(const PluginApi& api) {
    RecordHeader header{kStartDocSignature, 1};
    std::printf("process(XferImg, a StartDoc record)\n");
    std::printf("  = %d\n", api.process(EVENT_XFER_IMG, &header));
}
}  // namespace

int main(int argc, char** argv) {
    // Without binary mode each line feed would be written as two bytes, and the output would
    // differ from the expected file.
    _setmode(_fileno(stdout), _O_BINARY);
    // Unbuffered, so lines already printed are not lost if a call into the plug-in crashes.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: hostprobe SALVENOR.DLL WORK-FOLDER SAMPLES-FOLDER\n");
        return 2;
    }
    work = argv[2];
    samplesFolder = argv[3];
    // Both observers are in place before the plug-in is loaded, so a box raised while loading is
    // caught too.
    HostSetBoxObserver(OnBox);
    g_hostDialogActionObserver = OnAction;

    PluginApi api{};
    std::string error;
    // The failing load is tried first, and the same api and error are then used for the real one.
    if (!HostLoadPlugin("no-such-plugin.dll", &api, &error)) std::printf("load missing: refused\n");
    if (!HostLoadPlugin(argv[1], &api, &error)) {
        std::printf("load: %s\n", error.c_str());
        return 1;
    }
    FixedTexts(api);
    Modes(api);
    OwnBoxes();
    InvalidEvent(api);
    Preview(api);
    ComponentBatch(api, argv[3]);
    Dialogs(api);
    // Marks that the run got through every group. The exit status says nothing about the results,
    // which are judged by comparing the output.
    std::printf("end\n");
    return 0;
}
