// Folders, and directory listings with FindFirstFileA's rules for the patterns
// in use.
#include <dirent.h>
#include <errno.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "backend.h"
#include "rules/names.h"

namespace {

// A listing held in memory: findFirst gathers all its entries before it returns, so findNext never
// goes back to the disk and later changes in the folder do not show. The caller owns it through
// the handle until findClose deletes it.
struct PosixFind {
    std::vector<FindEntry> entries;
    size_t next;
};

bool FillEntry(const std::string& fullPath, const char* name, FindEntry* entry) {
    size_t length = std::strlen(name);
    if (length >= sizeof entry->name) return false;  // cannot be named in a 260-byte entry
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->name, name, length + 1);
    struct stat st, link;
    // stat follows a link and lstat does not, so a link to a folder sets both flags, while a link
    // whose target is gone sets only isReparsePoint.
    entry->isFolder = (::stat(fullPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
    entry->isReparsePoint = (::lstat(fullPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) ? 1 : 0;
    return true;
}

}  // namespace

FindHandle posix::findFirst(const char* pattern, FindEntry* entry) {
    if (!pattern || !*pattern || !entry) return nullptr;
    std::string mapped = PosixMapPath(pattern);
    size_t slash = mapped.rfind('/');
    std::string folder = slash == std::string::npos ? "." : mapped.substr(0, slash == 0 ? 1 : slash);
    std::string namePattern = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
    if (namePattern.empty()) return nullptr;  // a trailing backslash always fails
    std::string prefix = (slash == std::string::npos) ? "" : mapped.substr(0, slash + 1);

    PosixFind* find = new (std::nothrow) PosixFind{{}, 0};
    if (!find) return nullptr;
    if (namePattern.find_first_of("*?") == std::string::npos) {
        // No wildcard: the one entry of that name, if it is there.
        struct stat st;
        FindEntry one;
        if (::lstat(mapped.c_str(), &st) == 0 && FillEntry(mapped, namePattern.c_str(), &one))
            find->entries.push_back(one);
    } else if (!PosixIsHeld(folder)) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir) {
            // "." and ".." come first, the others in the order the folder gives them.
            std::vector<FindEntry> dots, others;
            while (struct dirent* d = ::readdir(dir)) {
                if (!NameMatchesPattern(namePattern.c_str(), d->d_name)) continue;
                FindEntry e;
                if (!FillEntry(prefix + d->d_name, d->d_name, &e)) continue;
                bool dot = std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0;
                (dot ? dots : others).push_back(e);
            }
            ::closedir(dir);
            if (dots.size() == 2 && std::strcmp(dots[0].name, "..") == 0) std::swap(dots[0], dots[1]);
            find->entries = dots;
            find->entries.insert(find->entries.end(), others.begin(), others.end());
        }
    }
    if (find->entries.empty()) {
        delete find;
        return nullptr;
    }
    *entry = find->entries[0];
    find->next = 1;
    PosixHandleOpened();
    return find;
}

int posix::findNext(FindHandle handle, FindEntry* entry) {
    PosixFind* find = static_cast<PosixFind*>(handle);
    if (!find || !entry || find->next >= find->entries.size()) return 0;
    *entry = find->entries[find->next++];
    return 1;
}

int posix::findClose(FindHandle handle) {
    PosixFind* find = static_cast<PosixFind*>(handle);
    if (!find) return 0;
    delete find;
    PosixHandleClosed();
    return 1;
}

// stat follows a link, as a listing of a folder link lists what it points to.
PathKind posix::pathKind(const char* path) {
    if (!path || !*path) return PATH_NONE;
    struct stat st;
    if (::stat(PosixMapPath(path).c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PATH_NONE : PATH_UNKNOWN;
    return S_ISDIR(st.st_mode) ? PATH_FOLDER : PATH_FILE;
}

int posix::createFolder(const char* path) {
    if (!path || !*path) return 0;
    if (!PosixNameCanBeMade(path)) return 0;
    // mkdir makes only the last folder of the path, and fails when the name already exists or its
    // parent is missing.
    return ::mkdir(PosixMapPath(path).c_str(), 0777) == 0 ? 1 : 0;
}

// An empty folder, or a link itself: the link is unlinked, its target never touched.
int posix::removeFolder(const char* path) {
    if (!path || !*path) return 0;
    std::string mapped = PosixMapPath(path);
    struct stat st;
    if (::lstat(mapped.c_str(), &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return ::unlink(mapped.c_str()) == 0 ? 1 : 0;
    if (!S_ISDIR(st.st_mode) || PosixIsHeld(mapped)) return 0;
    return ::rmdir(mapped.c_str()) == 0 ? 1 : 0;
}
