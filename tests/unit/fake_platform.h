// A recording platform for the unit tests: a PlatformOps over an in-memory file
// system, with every message box, list-box line,
// command line and dialog action recorded, and answers taken from queues.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

struct FakeBox {
    std::string text;
    std::string caption;
    uint32_t style;
};

struct FakeNode {
    std::string name;  // the last name as it was made, as a listing gives it
    bool folder = false;
    bool link = false;       // a symbolic link or junction
    std::string target;      // what a folder link lists
    std::string data;        // a file's bytes
    bool locked = false;     // deleteFile fails (read-only or open elsewhere)
    int removeFailures = 0;  // removeFolder fails this many more times
    // Held open by another program without sharing: opening, deleting or removing it
    // fails (a sharing violation), and so does a listing of a held folder, which
    // is still there.
    bool held = false;
};

struct FakeControl {
    int check = 0;
    bool enabled = true;
    std::string text;
};

struct FakeOpenFileCall {
    uint32_t structSize;
    WindowHandle owner;
    std::string filter;  // up to and with the empty text that ends the list
    uint32_t filterIndex;
    std::string initialFile;
    uint32_t fileSize;
    bool hasFileTitle;
    uint32_t fileTitleSize;
    const char* initialFolder;
    std::string title;
    uint32_t flags;
};

class FakeDialog;

class FakePlatform {
public:
    // Installs the fake as g_platform and resets the module state.
    FakePlatform();
    ~FakePlatform();

    // The file system. Paths as the plug-in writes them, "C:\OUT\B1",
    // found by the platform's name rules (rules/names.h): letters without regard
    // to case, a last name without the dots and blanks at its end. `nodes` is
    // keyed by that form of a path.
    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, const std::string& data = "");
    void AddFolderLink(const std::string& path, const std::string& target);
    void AddFileLink(const std::string& path);
    bool Exists(const std::string& path) const;
    bool IsFolder(const std::string& path) const;
    std::string FileData(const std::string& path) const;
    FakeNode& Node(const std::string& path);
    std::map<std::string, FakeNode> nodes;

    // Profile files: a text per file, read and written by the platform's rules.
    // SetProfile writes a key as the platform would; Profile gives a key's
    // value as its line holds it (before the quote rule), "(missing)" when absent.
    void SetProfile(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
    void SetProfileText(const std::string& file, const std::string& text);
    bool ProfileText(const std::string& file, std::string* text) const;  // false: no such file
    bool HasProfile(const std::string& file, const std::string& section, const std::string& key) const;
    std::string Profile(const std::string& file, const std::string& section, const std::string& key) const;
    std::vector<std::string> profileWrites;  // "section/key=value" in order ("section/key" for a removal)
    // The platform's writer empties the file, then writes it back: from 0 up, the
    // in-place writes keep only that many bytes of the new text and give 0, as a
    // kill or a full disk leaves them. A held file (small letters) cannot be
    // replaced whole, as one that the host holds open without delete sharing.
    long profileCutAfter = -1;
    std::set<std::string> profilesHeld;

    // A disk that fills: when set, the bytes that files may still take. A write
    // beyond them writes what fits and succeeds with that count, the next one
    // fails (as measured under Wine); a copy beyond them writes what fits under
    // the destination's name, fails and then removes that cut copy, unless
    // another program holds it (heldCopies: every new copy is held as soon as it
    // is made, as by a scanner or an indexer that opens each new file); a profile
    // write in place empties the file and writes back what fits, and a
    // replacement whose new file does not fit is not made. A folder takes no room.
    long long freeBytes = -1;  // -1: room without end
    bool heldCopies = false;

    // Message boxes: recorded; answered from the queue, else IDOK (MB_OK) or IDCANCEL.
    std::vector<FakeBox> boxes;
    std::deque<int> boxAnswers;
    std::function<void(const FakeBox&)> whileBoxShown;  // what the user does before answering
    int unansweredBoxes = 0;

    // List box lines.
    std::vector<std::pair<WindowHandle, std::string>> listLines;

    // Processes: the program (first quoted token) -> exit code; unknown ones cannot start.
    std::map<std::string, uint32_t> programs;
    bool exitCodeUnreadable = false;
    std::vector<std::string> commandLines;
    std::vector<uint32_t> processFlags;
    int waits = 0;

    // The setup dialog. The driver acts as the user once the dialog has initialised.
    std::function<void(FakeDialog&)> dialogDriver;
    bool dialogCannotBeCreated = false;
    void* dialogModule = nullptr;
    std::string dialogName;
    WindowHandle dialogOwner = nullptr;
    bool dialogLeftOpen = false;
    std::map<int, FakeControl> controls;     // of the last dialog
    std::map<int, uint32_t> controlStyles;   // button kind (style & 0xF) of each, from the template
    std::vector<std::string> controlWrites;  // "check 1000=1", "enable 1005=0", "text 1008=..." in order

    // Open-file dialog: each call recorded; answered from the queue (a path), else cancelled.
    std::vector<FakeOpenFileCall> openFileCalls;
    std::deque<std::string> openFileAnswers;

    // The system's ANSI code page: 1252 (no lead bytes), or a double-byte one (932, 936, 949, 950).
    uint32_t codePage = 1252;

    // Resources in use, and calls that named a path longer than 259 characters.
    int OpenHandles() const;
    std::vector<std::string> overlongPaths;
    std::vector<std::string> calls;  // "createFolder C:\OUT\B1", ... in order
    std::vector<std::string> CallsOf(const std::string& operation) const;

    // Internal state, public for the trampolines.
    struct OpenFile {
        std::string path;
        size_t position = 0;
        bool write = false;
    };
    struct Listing {
        std::vector<FindEntry> entries;
        size_t next = 0;
    };
    std::set<OpenFile*> files;
    std::set<Listing*> listings;
    std::set<int*> processHandles;
    std::map<std::string, std::string> profiles;  // a file's bytes, by its name in small letters
    void NotePath(const char* operation, const char* path);
    std::vector<std::string> Children(const std::string& folder) const;

private:
    PlatformOps saved_;       // the table in place before this fake
    FakePlatform* previous_;  // an enclosing fake, made current again at the end
};

// The user of the fake dialog.
class FakeDialog {
public:
    FakeDialog(FakePlatform& fake, DialogProcedure procedure) : fake_(fake), procedure_(procedure) {}
    // A click on an enabled control: automatic check boxes toggle, automatic radio
    // buttons take the group's mark, then the command is sent. Disabled: ignored.
    void Click(int id);
    void Type(int id, const std::string& text);  // no command is sent
    int Check(int id) { return fake_.controls[id].check; }
    bool Enabled(int id) { return fake_.controls[id].enabled; }
    std::string Text(int id) { return fake_.controls[id].text; }
    bool ended = false;
    intptr_t endValue = 0;
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return procedure_(this, message, wParam, lParam);
    }

private:
    FakePlatform& fake_;
    DialogProcedure procedure_;
};

// Fault injection, one wrapper for every entry of g_platform: armed with k, the
// k-th call from then on (1 = the next; 0 = none) fails, giving the failure
// value that PLATFORM_OPERATIONS declares for it. An operation that gives a
// resource back calls through first, as a failed CloseHandle still closes.
// Every other call goes to `inner`: the entry in place when it was armed, or
// the one given. FailNthCall<&PlatformOps::createFolder>(2).
template <auto Member>
struct OperationOf;
#define FAKE_OPERATION_TRAITS(result, name, parameters, kind, failure) \
    template <> \
    struct OperationOf<&PlatformOps::name> { \
        static constexpr PlatformOperationKind value = kind; \
        static result Failure() { return failure; } \
    };
PLATFORM_OPERATIONS(FAKE_OPERATION_TRAITS)
#undef FAKE_OPERATION_TRAITS

// The live instance of a table of calls made from such a list (another one: the component's
// file calls, tests/unit/file_call_faults.h).
template <typename Table>
struct LiveTable;
template <>
struct LiveTable<PlatformOps> {
    static PlatformOps& Get() { return g_platform; }
};

// The platform's partial effect of a failure, for the operations that have one:
// what the failed call has done already when it says that it failed. Armed with
// it, the k-th call leaves that effect instead of failing cleanly.
template <auto Member>
struct PartialFailure {
    static constexpr bool exists = false;
};
// A write that a full disk cuts: the first half of the bytes is written, and the
// call succeeds with that count, as measured under Wine.
template <>
struct PartialFailure<&PlatformOps::writeFile> {
    static constexpr bool exists = true;
    static int Call(int (*inner)(FileHandle, const void*, uint32_t, uint32_t*), FileHandle file, const void* data,
                    uint32_t size, uint32_t* written) {
        uint32_t part = 0;
        const int result = inner(file, data, size / 2, &part);
        if (written != nullptr) *written = part;
        return result;
    }
};
// A read that fails part-way: half of the buffer holds the file's bytes, the count is 0.
template <>
struct PartialFailure<&PlatformOps::readFile> {
    static constexpr bool exists = true;
    static int Call(int (*inner)(FileHandle, void*, uint32_t, uint32_t*), FileHandle file, void* buffer, uint32_t size,
                    uint32_t* got) {
        uint32_t part = 0;
        inner(file, buffer, size / 2, &part);
        if (got != nullptr) *got = 0;
        return 0;
    }
};
// A copy that a full disk cuts, whose cut copy the backend could not remove
// because another program opened it at once: the first half of the source stays
// under the destination's name.
void CutToHalf(const char* path);
template <>
struct PartialFailure<&PlatformOps::copyFileNoOverwrite> {
    static constexpr bool exists = true;
    static int Call(int (*inner)(const char*, const char*), const char* source, const char* destination) {
        if (inner(source, destination)) CutToHalf(destination);
        return 0;
    }
};

template <auto Member>
struct CountdownEntry;

template <typename Table, typename R, typename... A, R (*Table::*Member)(A...)>
struct CountdownEntry<Member> {
    static inline R (*inner)(A...) = nullptr;
    static inline int failAt = 0;
    static inline int calls = 0;
    static inline bool partly = false;  // the k-th call leaves its partial effect
    static R Call(A... args) {
        if (++calls != failAt) return inner(args...);
        if constexpr (PartialFailure<Member>::exists)
            if (partly) return PartialFailure<Member>::Call(inner, args...);
        if constexpr (OperationOf<Member>::value == OPERATION_RELEASES) inner(args...);
        return OperationOf<Member>::Failure();
    }
    static void Arm(int k, R (*over)(A...) = nullptr, bool withPartialEffect = false) {
        Table& table = LiveTable<Table>::Get();
        if (over != nullptr) inner = over;
        else if (table.*Member != &Call)
            inner = table.*Member;
        failAt = k;
        calls = 0;
        partly = withPartialEffect && PartialFailure<Member>::exists;
        table.*Member = &Call;
    }
};

template <auto Member>
void FailNthCall(int k) {
    CountdownEntry<Member>::Arm(k);
}

// Record builders with the right signature and version 1.
template <typename Record>
Record MakeRecord(uint32_t signature, uint32_t version = 1) {
    Record record;
    std::memset(&record, 0, sizeof record);
    record.header.signature = signature;
    record.header.version = version;
    return record;
}
