// The win32 platform table on its own, under Wine: each entry against what the
// logic relies on. Prints every failed check and exits 1 if there was one.
//   backendprobe.exe WORK-FOLDER salvenor.dll
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "probe_check.h"

namespace {
std::string work;

// Returns a new string; callers that pass its c_str() straight on rely on the temporary living
// until the end of that full expression.
std::string At(const char* name) {
    return work + "\\" + name;
}

// The table entry takes a va_list, so this variadic wrapper builds one. The entry is given no
// buffer size: the buffer must hold the full 1,024 bytes it may fill.
int Format(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = g_platform.formatMessage(buffer, format, args);
    va_end(args);
    return result;
}

void Formatting() {
    char buffer[2048];
    // One text fits with its terminator inside 1,024 bytes, the other is too long and has to be
    // cut.
    const std::string exact(1022, 'x'), longer(1100, 'y');
    // The fill makes a missing terminator or a byte written too far visible; zeros would hide
    // both.
    std::memset(buffer, 0xCC, sizeof buffer);
    CHECK(Format(buffer, "%s", exact.c_str()) == 1022);
    CHECK(std::strlen(buffer) == 1022);
    std::memset(buffer, 0xCC, sizeof buffer);
    Format(buffer, "%s", longer.c_str());
    CHECK(std::strlen(buffer) == 1023);  // cut, terminated inside the 1,024 bytes
    bool untouched = true;
    // The cast matters: where plain char is signed, 0xCC would read as a negative number and never
    // compare equal.
    for (size_t i = 1024; i < sizeof buffer; ++i) untouched = untouched && (unsigned char)buffer[i] == 0xCC;
    CHECK(untouched);
    // Eight digits, the bar and one letter: 8 + 1 + 1 = 10, with the terminator not counted.
    CHECK(Format(buffer, "%08lu|%s", 123ul, "a") == 10 && std::strcmp(buffer, "00000123|a") == 0);
}

void Files() {
    const std::string a = At("a.txt"), b = At("b.txt");
    FileHandle file = g_platform.openFile(a.c_str(), FILE_CREATE_WRITE);
    CHECK(file != nullptr);
    // A start value that differs from the 8 expected, so that a count left unset is noticed.
    uint32_t count = 99;
    // Three letters, two line-end bytes and three letters make 8. A size of 8 below also shows
    // that the line end was stored as it is, since translation would add a byte.
    CHECK(g_platform.writeFile(file, "abc\r\nxyz", 8, &count) == 1 && count == 8);
    uint32_t size = 0;
    CHECK(g_platform.fileSize(file, &size) == 1 && size == 8);
    // A cut leaves the position at the new end: the next write follows it.
    CHECK(g_platform.truncateFile(file, 5) == 1);
    // 5 + 1 = 6. Had the position stayed at 8, the write would have landed beyond the new end and
    // the size would be 9.
    CHECK(g_platform.writeFile(file, "!", 1, &count) == 1);
    CHECK(g_platform.fileSize(file, &size) == 1 && size == 6);
    // Takes the "!" off again, leaving the five bytes "abc\r\n" that the reads and the copy below
    // expect.
    CHECK(g_platform.truncateFile(file, 5) == 1);
    CHECK(g_platform.fileSize(file, &size) == 1 && size == 5);
    CHECK(g_platform.closeFile(file) == 1);

    FileHandle reader = g_platform.openFile(a.c_str(), FILE_OPEN_READ);
    CHECK(reader != nullptr);
    FileHandle second = g_platform.openFile(a.c_str(), FILE_OPEN_READ);
    CHECK(second != nullptr);  // readers share
    if (second != nullptr) g_platform.closeFile(second);
    // The reader is still open here. The read below finds its five bytes, which also shows that
    // the refused open did not empty the file.
    CHECK(g_platform.openFile(a.c_str(), FILE_CREATE_WRITE) == nullptr);  // no writer while it is read
    char data[16];
    std::memset(data, 0, sizeof data);
    // Sixteen bytes are asked for and five exist: a short read counts as success, and count tells
    // how much came.
    CHECK(g_platform.readFile(reader, data, sizeof data, &count) == 1 && count == 5 &&
          std::memcmp(data, "abc\r\n", 5) == 0);
    // The offset counts from the start of the file, not from the current position: skipping "ab"
    // leaves three bytes.
    CHECK(g_platform.seekFile(reader, 2) == 1);
    CHECK(g_platform.readFile(reader, data, sizeof data, &count) == 1 && count == 3 &&
          std::memcmp(data, "c\r\n", 3) == 0);
    CHECK(g_platform.seekFile(reader, 0xC0000000u) == 1);  // past 2 GB: not taken as negative
    // Reading beyond the end is success with a count of 0, not an error.
    CHECK(g_platform.readFile(reader, data, sizeof data, &count) == 1 && count == 0);
    g_platform.closeFile(reader);
    CHECK(g_platform.openFile(At("missing.txt").c_str(), FILE_OPEN_READ) == nullptr);

    CHECK(g_platform.copyFileNoOverwrite(a.c_str(), b.c_str()) == 1);
    // Makes the source 7 bytes long, so that the 5 bytes read from the copy later prove that the
    // refused second copy left it alone.
    file = g_platform.openFile(a.c_str(), FILE_CREATE_WRITE);
    g_platform.writeFile(file, "changed", 7, &count);
    g_platform.closeFile(file);
    CHECK(g_platform.copyFileNoOverwrite(a.c_str(), b.c_str()) == 0);  // never overwrites
    reader = g_platform.openFile(b.c_str(), FILE_OPEN_READ);
    CHECK(g_platform.readFile(reader, data, sizeof data, &count) == 1 && count == 5);
    g_platform.closeFile(reader);
    CHECK(g_platform.deleteFile(b.c_str()) == 1);
    CHECK(g_platform.deleteFile(b.c_str()) == 0);
}

// Another program's open of a folder without sharing: the folder cannot be listed or
// removed, but its attributes still say that it is there.
void HeldFolder(const std::string& folder, const std::string& inside) {
    const HANDLE held = CreateFileA(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    FindEntry entry;
    const FindHandle find = g_platform.findFirst((folder + "\\*.*").c_str(), &entry);
    CHECK(find == nullptr);
    if (find != nullptr) g_platform.findClose(find);
    CHECK(g_platform.pathKind(folder.c_str()) == PATH_FOLDER);
    CHECK(g_platform.pathKind(inside.c_str()) == PATH_FILE);
    CHECK(g_platform.removeFolder(folder.c_str()) == 0);
    CloseHandle(held);
}

// A source that reads shorter than its size, as a system file that reports a whole page:
// the platform reports success with a short copy that is read-only as its source is. The
// copy fails and its own cut copy goes, read-only as it is.
void ShortCopyOfAReadOnlySource() {
    const std::string source = work.substr(0, 2) + "\\sys\\devices\\system\\cpu\\online";
    const std::string copy = At("short.txt");
    const DWORD attributes = GetFileAttributesA(source.c_str());
    WIN32_FILE_ATTRIBUTE_DATA data;
    CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0);
    CHECK(GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow == 4096);
    CHECK(CopyFileA(source.c_str(), copy.c_str(), TRUE) != 0);  // the platform's own call: "success"
    CHECK(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY);
    CHECK(DeleteFileA(copy.c_str()) == 0);  // read-only: a plain delete cannot remove it
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    CHECK(DeleteFileA(copy.c_str()) != 0);
    CHECK(g_platform.copyFileNoOverwrite(source.c_str(), copy.c_str()) == 0);
    CHECK(GetFileAttributesA(copy.c_str()) == INVALID_FILE_ATTRIBUTES);
}

bool IdentityOf(const std::string& path, FileIdentity* identity) {
    FileHandle file = g_platform.openFile(path.c_str(), FILE_OPEN_READ);
    if (file == nullptr) return false;
    const bool known = g_platform.fileIdentity(file, identity) == 1;
    g_platform.closeFile(file);
    return known;
}

// Two open files are one file whatever spelling named each; a copy with the same bytes
// is another file, a second name of the file (a hard link) the same.
void Identities() {
    const std::string folder = At("ids");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string document = folder + "\\00000001.TIF", copy = folder + "\\00000002.TIF";
    for (const std::string& name : {document, copy}) {
        FileHandle file = g_platform.openFile(name.c_str(), FILE_CREATE_WRITE);
        uint32_t count = 0;
        g_platform.writeFile(file, "II*", 3, &count);
        g_platform.closeFile(file);
    }
    CHECK(CreateHardLinkA((folder + "\\linked.tif").c_str(), document.c_str(), nullptr));
    std::string slashed = document;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    const struct {
        std::string other;
        bool same;
    } cases[] = {
        {document, true},
        {folder + "\\.\\00000001.TIF", true},
        {folder + "\\\\00000001.TIF", true},
        {folder + "\\..\\ids\\00000001.TIF", true},
        {slashed, true},
        {folder + "\\00000001.tif", true},
        {folder + "\\linked.tif", true},
        {copy, false},
    };
    FileIdentity a = {}, b = {};
    CHECK(IdentityOf(document, &a));
    for (const auto& c : cases) {
        const bool right = IdentityOf(c.other, &b) && (a.volume == b.volume && a.index == b.index) == c.same;
        CHECK(right);
        if (!right) std::printf("  the identity of %s\n", c.other.c_str());
    }
}

void Folders() {
    const std::string folder = At("sub");
    CHECK(g_platform.createFolder(folder.c_str()) == 1);
    CHECK(g_platform.createFolder(folder.c_str()) == 0);
    const std::string inside = folder + "\\f.txt";
    FileHandle file = g_platform.openFile(inside.c_str(), FILE_CREATE_WRITE);
    g_platform.closeFile(file);
    FindEntry entry;
    std::memset(&entry, 0xCC, sizeof entry);
    FindHandle find = g_platform.findFirst((folder + "\\*.*").c_str(), &entry);
    CHECK(find != nullptr);
    int dots = 0, files = 0, reparse = 0;
    if (find != nullptr) {
        do {
            if (entry.isFolder && (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0)) ++dots;
            if (!entry.isFolder && std::strcmp(entry.name, "f.txt") == 0) ++files;
            reparse += entry.isReparsePoint;
        } while (g_platform.findNext(find, &entry));
        CHECK(g_platform.findClose(find) == 1);
    }
    CHECK(dots == 2 && files == 1 && reparse == 0);
    CHECK(g_platform.findFirst((At("nowhere") + "\\*.*").c_str(), &entry) == nullptr);
    CHECK(g_platform.removeFolder(folder.c_str()) == 0);  // not empty
    HeldFolder(folder, inside);
    g_platform.deleteFile(inside.c_str());
    CHECK(g_platform.removeFolder(folder.c_str()) == 1);
    struct {
        std::string path;
        PathKind kind;
    } kinds[] = {{work, PATH_FOLDER},        {At("a.txt"), PATH_FILE},      {At("A.TXT."), PATH_FILE},
                 {At("nowhere"), PATH_NONE}, {At("nowhere\\x"), PATH_NONE}, {At("a.txt\\x"), PATH_NONE},
                 {folder, PATH_NONE}};
    for (const auto& k : kinds) {
        const PathKind got = g_platform.pathKind(k.path.c_str());
        if (got != k.kind) std::printf("  pathKind %s gives %d\n", k.path.c_str(), int(got));
        CHECK(got == k.kind);
    }
}

void Processes() {
    char systemFolder[MAX_PATH];
    GetSystemDirectoryA(systemFolder, sizeof systemFolder);
    struct Case {
        const char* arguments;
        uint32_t code;
    };
    // Exit codes are unsigned 32-bit values, so -1 has to come back as 0xFFFFFFFF.
    const Case cases[] = {{"/c exit 3", 3}, {"/c exit 0", 0}, {"/c exit -1", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        std::string line = std::string("\"") + systemFolder + "\\cmd.exe\" " + c.arguments;
        // Zeroed for each case, so a process that did not start leaves a null handle and the
        // waiting and closing are skipped.
        ProcessInfo info{};
        // Hands over the string's own writable buffer, which c_str() would not give.
        CHECK(g_platform.createProcess(&line[0], DETACHED_PROCESS, &info) == 1);
        if (info.process == nullptr) continue;
        CHECK(g_platform.waitProcess(info.process) == 1);
        uint32_t code = 12345;
        CHECK(g_platform.getExitCode(info.process, &code) == 1 && code == c.code);
        // A started process yields two handles, and the caller has to close both.
        CHECK(g_platform.closeHandle(info.thread) == 1 && g_platform.closeHandle(info.process) == 1);
    }
    std::string missing = "\"" + At("nope.exe") + "\" \"x\"";
    ProcessInfo info{};
    CHECK(g_platform.createProcess(&missing[0], DETACHED_PROCESS, &info) == 0);
}

void Profiles() {
    const std::string file = At("p.ini");
    CHECK(g_platform.writeProfileString("S", "k", "<v>", file.c_str()) == 1);
    char buffer[16];
    std::memset(buffer, 0xCC, sizeof buffer);
    // The result is the number of characters without the terminator, and the angle brackets belong
    // to the value.
    CHECK(g_platform.getProfileString("S", "k", "D", buffer, sizeof buffer, file.c_str()) == 3 &&
          std::strcmp(buffer, "<v>") == 0);
    // The key is absent, so the default "D" is copied and its length 1 returned.
    CHECK(g_platform.getProfileString("S", "none", "D", buffer, sizeof buffer, file.c_str()) == 1 &&
          std::strcmp(buffer, "D") == 0);
    // A size of 3 holds two characters and the terminator, so "<v>" is cut to "<v" and 2 is
    // returned.
    CHECK(g_platform.getProfileString("S", "k", "", buffer, 3, file.c_str()) == 2 && std::strcmp(buffer, "<v") == 0);
}

// The bytes of a file, or "(missing)".
std::string Bytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

void Put(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The number of entries in a folder, "." and ".." left out.
int EntriesIn(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    int count = 0;
    if (find == INVALID_HANDLE_VALUE) return 0;
    do count += std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0;
    while (FindNextFileA(find, &data));
    FindClose(find);
    return count;
}

// The settings file replaced whole, or left to the platform's writer, each case
// in a folder of its own: nothing is ever left beside the file.
struct ReplaceCase {
    const char* label;
    bool exists;
    std::string initial;
    DWORD attributes;   // given to the file before the call
    DWORD heldSharing;  // the file is held open with this sharing during the call; kNotHeld: it is not
    ProfileReplacement result;
    std::string after;  // replaced: the file's bytes then
};

const DWORD kNotHeld = ~0u;
const std::string kIni = "[Host]\r\nown=1\r\n[S]\r\nk=1\r\n", kIniAfter = "[Host]\r\nown=1\r\n[S]\r\nk=2\r\n";
const ReplaceCase kReplaceCases[] = {
    {"replaced", true, kIni, FILE_ATTRIBUTE_NORMAL, kNotHeld, PROFILE_REPLACED, kIniAfter},
    {"hidden and archive: kept", true, kIni, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, kNotHeld, PROFILE_REPLACED,
     kIniAfter},
    {"held without delete sharing", true, kIni, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE,
     PROFILE_IN_PLACE, ""},
    {"read-only", true, kIni, FILE_ATTRIBUTE_READONLY, kNotHeld, PROFILE_IN_PLACE, ""},
    {"UTF-16", true, std::string("\xFF\xFE[\0S\0]\0", 8), FILE_ATTRIBUTE_NORMAL, kNotHeld, PROFILE_IN_PLACE, ""},
    {"missing: made whole, then named", false, "", FILE_ATTRIBUTE_NORMAL, kNotHeld, PROFILE_REPLACED, "[S]\r\nk=2\r\n"},
};

void Replacements() {
    int n = 0;
    for (const ReplaceCase& c : kReplaceCases) {
        const std::string folder = At("replace") + std::to_string(++n), path = folder + "\\r.ini";
        CreateDirectoryA(folder.c_str(), nullptr);
        if (c.exists) {
            Put(path, c.initial);
            SetFileAttributesA(path.c_str(), c.attributes);
        }
        HANDLE held = c.heldSharing == kNotHeld
                          ? INVALID_HANDLE_VALUE
                          : CreateFileA(path.c_str(), GENERIC_READ, c.heldSharing, nullptr, OPEN_EXISTING, 0, nullptr);
        const ProfileReplacement got = g_platform.replaceProfileString("S", "k", "2", path.c_str());
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (got != c.result) std::printf("%s: %d\n", c.label, int(got));
        CHECK(got == c.result);
        CHECK(EntriesIn(folder) == (c.exists || got == PROFILE_REPLACED ? 1 : 0));
        const std::string after = Bytes(path);
        if (got == PROFILE_REPLACED) {
            // Wine gives every file the archive attribute.
            CHECK(after == c.after);
            CHECK((GetFileAttributesA(path.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE)) ==
                  (c.attributes & ~DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL)));
        } else {
            CHECK(after == (c.exists ? c.initial : "(missing)"));
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // A folder in which no new file can be made (the script's, where it could make one).
    const std::string locked = At("locked") + "\\r.ini";
    if (GetFileAttributesA(locked.c_str()) != INVALID_FILE_ATTRIBUTES) {
        CHECK(g_platform.replaceProfileString("S", "k", "2", locked.c_str()) == PROFILE_IN_PLACE);
        CHECK(Bytes(locked) == "[S]\r\nk=1\r\n" && EntriesIn(At("locked")) == 1);
    }
    // A bare name is the Windows folder's: the file calls would look elsewhere.
    CHECK(g_platform.replaceProfileString("S", "k", "2", "salvenor-probe.ini") == PROFILE_IN_PLACE);
}

void Com() {
    CHECK(g_platform.comInitialize() == 1);
    CHECK(g_platform.comInitialize() == 1);  // S_FALSE: already in this apartment, still to be undone
    g_platform.comUninitialize();
    g_platform.comUninitialize();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CHECK(g_platform.comInitialize() == 0);  // another apartment model: nothing to undo
    CoUninitialize();
    // A missing object, text or result place is refused before the object is used.
    ComObject unusable = reinterpret_cast<ComObject>(1);
    int32_t value = 7;
    CHECK(g_platform.callImageProcess(nullptr, IMAGE_START, "a", "b", &value) == kResultPointer && value == 7);
    CHECK(g_platform.callImageProcess(unusable, IMAGE_START, nullptr, "b", &value) == kResultPointer && value == 7);
    CHECK(g_platform.callImageProcess(unusable, IMAGE_APPEND, "a", nullptr, &value) == kResultPointer && value == 7);
    CHECK(g_platform.callImageProcess(unusable, IMAGE_APPEND, "a", "b", nullptr) == kResultPointer);
    // An operation the component does not have, the slots of its two in the COM table among them.
    for (int unknown : {0, 3, 8, 9, -1})
        CHECK(g_platform.callImageProcess(unusable, ImageOperation(unknown), "a", "b", &value) ==
                  kResultInvalidArgument &&
              value == 7);
}

void ListBox() {
    // Created without a sorting style and never shown; the lines are read back by message.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    g_platform.addListBoxLine(list, " \t>\tB");
    g_platform.addListBoxLine(list, "A");
    char text[16] = "";
    CHECK(SendMessageA(list, LB_GETCOUNT, 0, 0) == 2);
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    CHECK(std::strcmp(text, " \t>\tB") == 0);  // not sorted, tabs kept
    DestroyWindow(list);
}

// A procedure that works every control operation on the real SETUP template.
int dialogChecks = 0;
// Handles the opening message and leaves the others to default handling by returning 0. It ends
// the dialog from there, so no one has to press a button.
intptr_t Procedure(DialogHandle dialog, uint32_t message, uintptr_t, intptr_t lParam) {
    if (message != DIALOG_INIT) return 0;
    CHECK(lParam == 0x1234);
    g_platform.setCheck(dialog, 1004, 1);
    CHECK(g_platform.getCheck(dialog, 1004) == 1);
    g_platform.setCheck(dialog, 1004, 0);
    CHECK(g_platform.getCheck(dialog, 1004) == 0);
    // The largest 32-bit value shows that the number is treated as unsigned both ways.
    g_platform.setItemUnsigned(dialog, 1006, 4294967295u);
    int translated = 0;
    CHECK(g_platform.getItemUnsigned(dialog, 1006, &translated) == 4294967295u && translated == 1);
    g_platform.setItemText(dialog, 1006, "");
    // An empty field also reads as 0, so translated is what tells it from a typed 0.
    CHECK(g_platform.getItemUnsigned(dialog, 1006, &translated) == 0 && translated == 0);
    // Measured only (the platform's own parsing, which the portable stand-in mirrors).
    for (const char* text : {"-5", " 12", "12abc", "4294967296", "+7"}) {
        g_platform.setItemText(dialog, 1006, text);
        const uint32_t value = g_platform.getItemUnsigned(dialog, 1006, &translated);
        std::printf("measured: unsigned item [%s] = %lu translated %d\n", text, static_cast<unsigned long>(value),
                    translated);
    }
    g_platform.setItemText(dialog, 1008, "abcdef");
    char text[8];
    std::memset(text, 0xCC, sizeof text);
    // The size of 4 includes the terminator: three characters fit and 3 is returned.
    CHECK(g_platform.getItemText(dialog, 1008, text, 4) == 3 && std::strcmp(text, "abc") == 0);
    g_platform.enableItem(dialog, 1005, 0);
    // Asks Windows itself about the control, so the table's entry is not judged by another of its
    // own.
    CHECK(!IsWindowEnabled(GetDlgItem(static_cast<HWND>(dialog), 1005)));
    g_platform.enableItem(dialog, 1005, 1);
    CHECK(IsWindowEnabled(GetDlgItem(static_cast<HWND>(dialog), 1005)));
    // Lets Dialog see that the procedure ran through to here exactly once.
    ++dialogChecks;
    g_platform.endDialog(dialog, 7);
    return 1;
}

// The template is looked up in the plug-in's module, so that module must be loaded first.
void Dialog(const char* plugin) {
    HMODULE module = LoadLibraryA(plugin);
    CHECK(module != nullptr);
    const DialogTemplate setup = {"Setup", nullptr, 0}, missing = {"NOSUCH", nullptr, 0};
    CHECK(g_platform.runDialog(module, &setup, nullptr, Procedure, 0x1234) == 7);  // names match without case
    CHECK(dialogChecks == 1);
    // A template that is not found gives -1, which cannot be mistaken for the 7 the procedure ends
    // with.
    CHECK(g_platform.runDialog(module, &missing, nullptr, Procedure, 0x1234) == -1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: backendprobe WORK-FOLDER salvenor.dll\n");
        return 2;
    }
    work = argv[1];
    Formatting();
    Files();
    ShortCopyOfAReadOnlySource();
    Identities();
    Folders();
    Processes();
    Profiles();
    Replacements();
    Com();
    ListBox();
    Dialog(argv[2]);
    return ProbeVerdict("backend");
}
