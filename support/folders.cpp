#include "support/folders.h"

#include <cstring>

#include "platform/win32_values.h"
#include "records/batch_names.h"
#include "records/state.h"
#include "text/case_fold.h"
#include "text/format.h"

namespace {
// A folder path and an entry name, each of at most 259 characters, joined by a
// backslash: room enough to name an overlong entry whole in its message box.
constexpr size_t kEntryTextSize = 2 * kPathSize;

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// True when the NUL-ended `path` is short enough for the platform's calls.
bool WithinPathLimit(const char* path) {
    return std::strlen(path) < kPathSize;
}

// The Retry/Cancel loop for a folder that would not go. With `reachable` false
// the folder cannot be addressed within the path limit: every attempt fails
// without touching anything, so only Cancel ends the loop.
int RemoveFolderWithPrompt(const char* path, bool reachable) {
    bool cancelled = false;
    for (;;) {
        if (g_platform.messageBox("Cannot remove directory", path, kBoxRetryCancel) != kAnswerRetry) cancelled = true;
        if (reachable && g_platform.removeFolder(path)) return cancelled ? 0 : 1;
        if (cancelled) return 0;
    }
}

int DeleteFileEntry(const char* path, bool reachable) {
    if (reachable && g_platform.deleteFile(path)) return 1;
    g_platform.messageBox("Cannot delete file", path, kBoxOk);
    return 0;
}

// A folder link is removed as the link itself: the folder it points to is
// never listed, so nothing outside the tree is touched.
int RemoveFolderLink(const char* path) {
    if (g_platform.removeFolder(path)) return 1;
    return RemoveFolderWithPrompt(path, true);
}

int DeleteEntry(const char* folder, const FindEntry& entry);

enum Emptied { EMPTIED, STOPPED, NOT_LISTED };

// Deletes every entry that a listing of the folder gives; NOT_LISTED when the
// listing cannot be started (the folder is not there, or another program holds it).
Emptied EmptyFolder(const char* path, const char* pattern) {
    FindEntry entry;
    std::memset(&entry, 0, sizeof entry);
    FindHandle find = g_platform.findFirst(pattern, &entry);
    if (find == nullptr) return NOT_LISTED;
    int more = 1;
    while (more) {
        entry.name[sizeof entry.name - 1] = '\0';
        if (!DeleteEntry(path, entry)) {
            g_platform.findClose(find);
            return STOPPED;
        }
        std::memset(&entry, 0, sizeof entry);
        more = g_platform.findNext(find, &entry);
    }
    g_platform.findClose(find);
    return EMPTIED;
}

// Whether a folder may still be at `path`: one that the platform cannot tell
// about is tried, so that a folder left behind is never passed off as removed.
bool FolderMayBeThere(const char* path) {
    const PathKind kind = g_platform.pathKind(path);
    return kind == PATH_FOLDER || kind == PATH_UNKNOWN;
}

// Empties and removes one folder whose path fits the limit. 1 done, 0 stopped.
int DeleteTree(const char* path) {
    char pattern[kPathSize];
    if (!FormatWhole(pattern, sizeof pattern, "%s%s", path, kListPattern)) {
        // Its entries cannot be listed without cutting the pattern: the folder
        // cannot be emptied, which counts as a failure whatever the prompt ends with.
        RemoveFolderWithPrompt(path, true);
        return 0;
    }
    for (;;) {
        const Emptied emptied = EmptyFolder(path, pattern);
        if (emptied == STOPPED) return 0;
        if (!FolderMayBeThere(path)) return 1;
        if (g_platform.removeFolder(path)) return 1;
        if (emptied == EMPTIED) return RemoveFolderWithPrompt(path, true);
        // There, but not listed: another program holds it, and its entries are
        // still in it. Once the user has had it let go, Retry empties it again.
        if (g_platform.messageBox("Cannot remove directory", path, kBoxRetryCancel) != kAnswerRetry) {
            g_platform.removeFolder(path);
            return 0;
        }
    }
}

// One listed entry of `folder`. An entry whose full path would pass the limit
// is never cut to a shorter (and so different) path: it fails with its usual box.
int DeleteEntry(const char* folder, const FindEntry& entry) {
    if (entry.isFolder && IsDotEntry(entry.name)) return 1;
    char entryPath[kEntryTextSize];
    FormatText(entryPath, sizeof entryPath, "%s\\%s", folder, entry.name);
    const bool reachable = WithinPathLimit(entryPath);
    if (!entry.isFolder) return DeleteFileEntry(entryPath, reachable);
    if (!reachable) {
        RemoveFolderWithPrompt(entryPath, false);
        return 0;
    }
    if (entry.isReparsePoint) return RemoveFolderLink(entryPath);
    return DeleteTree(entryPath);
}
}  // namespace

bool FolderIsListable(const char* path) {
    return path != nullptr && FitsInPath(std::strlen(path), kListPattern);
}

// A bare drive ("Q:") counts as a folder without being looked at; anything else
// exists when its attributes say it is a folder. A listing would not do: a folder
// that another program holds open without sharing cannot be listed, yet is there.
int FolderExists(const char* path) {
    if (path == nullptr) return 0;
    if (std::strlen(path) == 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return 1;
    return g_platform.pathKind(path) == PATH_FOLDER ? 1 : 0;
}

// Deletes `path` with everything in it. 1 when done or nothing was there; 0 when
// an entry could not be deleted or the user cancelled. Deleted entries stay deleted.
int DeleteFolderTree(const char* path) {
    if (path == nullptr) return 1;
    if (!WithinPathLimit(path)) {
        RemoveFolderWithPrompt(path, false);
        return 0;
    }
    return DeleteTree(path);
}
