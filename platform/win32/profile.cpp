// Profile files, with the platform's own rules: written by the platform in
// place, or replaced whole with the text that its writer would leave.
#include <windows.h>

#include <string>
#include <vector>

#include "backend.h"
#include "rules/profile_text.h"

namespace {

// Larger files are left to the platform's writer.
const DWORD kProfileLimit = 16u << 20;
const DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A full path (drive or UNC): the platform looks a bare name up in the Windows
// folder, which the file calls would not.
bool IsFullPath(const char* path) {
    const char c = path[0];
    const bool drive = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    return drive || (path[0] == '\\' && path[1] == '\\');
}

// The folder part of `path`, with its last separator (second bytes of
// double-byte characters are no separators).
std::string FolderOf(const char* path) {
    size_t end = 0;
    for (size_t i = 0; path[i]; ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && path[i + 1]) ++i;
        else if (path[i] == '\\' || path[i] == '/')
            end = i + 1;
    }
    return std::string(path, end);
}

// What is under a settings file's name, for a replacement.
enum Found { FOUND_FILE, FOUND_NOTHING, FOUND_OTHER };

// The file's bytes and attributes, when it can be replaced: one name (a
// replacement would cut a hard link or a reparse point from it), nobody writing
// to it, nobody holding it without delete sharing (the replacement would fail,
// and Wine's then leaves a file of its own beside it), read whole.
Found ReadReplaceable(const char* path, std::string* text, DWORD* attributes) {
    HANDLE file = CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? FOUND_NOTHING : FOUND_OTHER;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 && info.nFileSizeHigh == 0 &&
              info.nFileSizeLow <= kProfileLimit &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY));
    *attributes = info.dwFileAttributes;
    if (ok) {
        text->resize(info.nFileSizeLow);
        DWORD got = 0;
        ok = info.nFileSizeLow == 0 ||
             (ReadFile(file, &(*text)[0], info.nFileSizeLow, &got, nullptr) && got == info.nFileSizeLow);
    }
    CloseHandle(file);
    return ok && !ProfileTextIsWide(*text) ? FOUND_FILE : FOUND_OTHER;
}

// The old file's DACL given to the new one, as ReplaceFileA would keep it:
// false when there is one and it cannot be given.
bool KeepSecurity(const char* from, const char* to) {
    DWORD needed = 0;
    GetFileSecurityA(from, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return true;  // a volume without security
    std::vector<char> descriptor(needed);
    if (!GetFileSecurityA(from, DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) return true;
    return SetFileSecurityA(to, DACL_SECURITY_INFORMATION, descriptor.data()) != 0;
}

// The new file renamed over the old one, given its `attributes` and DACL first;
// or, where there was none (no attributes), given the free name only. Not
// ReplaceFileA: Wine's removes the old file before it moves the new one in, and
// a kill between the two leaves no file.
bool PutInPlace(const char* spare, const char* path, const DWORD* attributes) {
    if (!attributes) return MoveFileExA(spare, path, MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD kept = *attributes & kKeptAttributes;
    return SetFileAttributesA(spare, kept ? kept : FILE_ATTRIBUTE_NORMAL) && KeepSecurity(path, spare) &&
           MoveFileExA(spare, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// `text` to a new file beside `path`, flushed, then put in its place.
ProfileReplacement ReplaceWhole(const char* path, const std::string& text, const DWORD* attributes) {
    char spare[MAX_PATH];
    const std::string folder = FolderOf(path);
    if (folder.size() > MAX_PATH - 14 || !GetTempFileNameA(folder.c_str(), "sv", 0, spare)) return PROFILE_IN_PLACE;
    HANDLE file = CreateFileA(spare, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(spare);
        return PROFILE_IN_PLACE;
    }
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.size());
    bool ok = size == 0 || (WriteFile(file, text.data(), size, &written, nullptr) && written == size);
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileA(spare);
        return PROFILE_NOT_WRITTEN;
    }
    if (PutInPlace(spare, path, attributes)) return PROFILE_REPLACED;
    DeleteFileA(spare);
    return PROFILE_IN_PLACE;
}

}  // namespace

uint32_t win32::getProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                                 uint32_t size, const char* file) {
    return GetPrivateProfileStringA(section, key, defaultText, buffer, size, file);
}

int win32::writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    return WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
}

ProfileReplacement win32::replaceProfileString(const char* section, const char* key, const char* value,
                                               const char* file) {
    if (!section || !file || !IsFullPath(file)) return PROFILE_IN_PLACE;
    std::string text;
    DWORD attributes = 0;
    const Found found = ReadReplaceable(file, &text, &attributes);
    // A removal from a missing file has nothing to lose: the platform's writer makes what it makes.
    if (found == FOUND_OTHER || (found == FOUND_NOTHING && !(key && value))) return PROFILE_IN_PLACE;
    switch (ProfileFileWrite(&text, found == FOUND_FILE, section, key, value)) {
    case PROFILE_FAILS: return PROFILE_IN_PLACE;
    case PROFILE_KEEPS_FILE: return PROFILE_REPLACED;
    case PROFILE_WRITES_FILE: return ReplaceWhole(file, text, found == FOUND_FILE ? &attributes : nullptr);
    }
    return PROFILE_IN_PLACE;
}
