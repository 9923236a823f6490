/*
 * Reads a list of hashes and relative paths, then compares it with the files under a root folder.
 * ReadManifest accepts the list as a whole or refuses it, so the three operations after it work on
 * entries whose paths cannot climb out of the root. Each of them joins root and entry with
 * JoinPath, writes its findings to the report and returns the gravest one. CheckUnchanged and
 * RemoveUnchanged share StateOf, which hashes the file on disk, so both judge a file by the same
 * rule.
 */
#include "tools/install-files/manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/install-files/sha256.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::FILE* OpenRead(const PathText& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

bool Exists(const PathText& path) {
#ifdef _WIN32
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    // lstat does not follow a symbolic link, so a link whose target is missing still counts as a
    // name that is taken.
    struct stat s;
    return lstat(path.c_str(), &s) == 0;
#endif
}

bool DeleteOne(const PathText& path) {
#ifdef _WIN32
    return DeleteFileW(path.c_str()) != 0;
#else
    return unlink(path.c_str()) == 0;
#endif
}

// The emptiness test is the system call itself: both calls fail on a folder that still holds
// something, and that failure is deliberately ignored.
void RemoveFolderIfEmpty(const PathText& path) {
#ifdef _WIN32
    RemoveDirectoryW(path.c_str());
#else
    rmdir(path.c_str());
#endif
}

// Upper-case digits are refused because StateOf compares the hashes as plain strings.
bool IsHash(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Plain names of printable ASCII between single '\', none of them "." or "..", no drive.
bool IsPlainRelative(const std::string& path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    size_t start = 0;
    // The bound is <= so that the last name is checked too: for "a\b" (size 3) start goes 0, 2, 4,
    // and 4 ends the loop. Two '\' in a row give an empty name, which is refused.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        for (char c : name) {
            // Bytes from 0x80 up are refused whether char is signed (they are negative, below
            // 0x20) or unsigned (above 0x7e).
            if (c < 0x20 || c > 0x7e || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                c == '>' || c == '|')
                return false;
        }
        start = end + 1;
    }
    return true;
}

// The folders of the listed files, relative, deepest first.
std::vector<std::string> FoldersDeepestFirst(const std::vector<ManifestEntry>& entries) {
    std::vector<std::string> folders;
    for (const ManifestEntry& e : entries) {
        std::string folder = e.relative;
        // Cuts one name at a time from the end: "a\b\c.txt" yields "a\b", then "a". A file
        // directly in the root yields nothing, so the root is never in the result.
        for (size_t cut; (cut = folder.rfind('\\')) != std::string::npos;) {
            folder.erase(cut);
            folders.push_back(folder);
        }
    }
    // Sorting by name brings duplicates together, which std::unique needs. The second sort counts
    // '\', so "a\b" comes before "a" and a parent is tried only after its subfolders are gone.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    return folders;
}

}  // namespace

PathText JoinPath(const PathText& root, const std::string& relative) {
    PathText joined = root;
#ifdef _WIN32
    const wchar_t separator = L'\\';
#else
    const char separator = '/';
#endif
    // A root that already ends in a separator gets no second one, and an empty root leaves the
    // path relative.
    if (!joined.empty() && joined.back() != separator && joined.back() != '/') joined += separator;
    for (char c : relative) joined += c == '\\' ? separator : static_cast<PathText::value_type>(c);
    return joined;
}

std::string ShownPath(const PathText& path) {
#ifdef _WIN32
    // The first call only measures. The length is passed explicitly, so no terminating null is
    // counted.
    const int length = WideCharToMultiByte(CP_ACP, 0, path.c_str(), int(path.size()), nullptr, 0, nullptr, nullptr);
    std::string shown(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_ACP, 0, path.c_str(), int(path.size()), &shown[0], length, nullptr, nullptr);
    return shown;
#else
    return path;
#endif
}

bool HashFile(const PathText& path, std::string& hex) {
    std::FILE* f = OpenRead(path);
    if (f == nullptr) return false;
    Sha256 hash;
    unsigned char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) hash.Add(block, got);
    // fread returns 0 both at the end and on an error, so ferror decides, and it must be asked
    // before fclose. On failure `hex` is left as it was.
    const bool read = std::ferror(f) == 0;
    std::fclose(f);
    if (read) hex = hash.Hex();
    return read;
}

bool ReadManifest(const PathText& file, std::vector<ManifestEntry>& entries, std::string& error) {
    entries.clear();
    std::FILE* f = OpenRead(file);
    if (f == nullptr) {
        error = "cannot read " + ShownPath(file) + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0, c = 0;
    bool good = true;
    // Testing c here, after the line is handled, lets a last line without a newline count as well.
    while (good && c != EOF) {
        line.clear();
        while ((c = std::fgetc(f)) != EOF && c != '\n') line += char(c);
        ++number;
        // The file is opened in binary mode, so the '\r' of a Windows line ending is still there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        ManifestEntry e;
        // 64 digits, two spaces and at least one path character make 67. A shorter line leaves `e`
        // empty, and IsHash then refuses it.
        if (line.size() > 66 && line.compare(64, 2, "  ") == 0) {
            e.hash = line.substr(0, 64);
            e.relative = line.substr(66);
        }
        if (!IsHash(e.hash) || !IsPlainRelative(e.relative)) {
            error = ShownPath(file) + " line " + std::to_string(number) +
                    " is not \"<SHA-256>  <path inside the folder>\": nothing was done";
            good = false;
        } else {
            // Entries accepted before a bad line stay in the vector, so callers must go by the
            // return value.
            entries.push_back(e);
        }
    }
    if (good && std::ferror(f)) error = "cannot read " + ShownPath(file), good = false;
    std::fclose(f);
    if (good && entries.empty()) error = ShownPath(file) + " lists no file: nothing was done", good = false;
    return good;
}

ManifestResult CheckNamesFree(const PathText& root, const std::vector<ManifestEntry>& entries, std::FILE* report) {
    ManifestResult result = kManifestDone;
    for (const ManifestEntry& e : entries) {
        const PathText path = JoinPath(root, e.relative);
        if (Exists(path)) {
            std::fprintf(report, "%s: already there, and not installed by this setup\n", ShownPath(path).c_str());
            result = kManifestKept;
        }
    }
    return result;
}

namespace {

// Whether the file listed by `e` is still the one installed: gone already, unchanged,
// changed, or unreadable (each but the first reported with `kept`).
enum class FileState { Gone, Unchanged, Changed, Unreadable };

FileState StateOf(const PathText& path, const ManifestEntry& e, std::FILE* report, const char* kept) {
    // Asked before hashing, since HashFile also returns false for a missing file, which would then
    // be reported as unreadable.
    if (!Exists(path)) return FileState::Gone;
    std::string hash;
    if (!HashFile(path, hash)) {
        std::fprintf(report, "%s: cannot be read%s\n", ShownPath(path).c_str(), kept);
        return FileState::Unreadable;
    }
    if (hash == e.hash) return FileState::Unchanged;
    std::fprintf(report, "%s: changed since it was installed%s\n", ShownPath(path).c_str(), kept);
    return FileState::Changed;
}

}  // namespace

ManifestResult CheckUnchanged(const PathText& root, const std::vector<ManifestEntry>& entries, std::FILE* report) {
    bool changed = false, failed = false;
    for (const ManifestEntry& e : entries) {
        const FileState state = StateOf(JoinPath(root, e.relative), e, report, "");
        changed = changed || state == FileState::Changed;
        failed = failed || state == FileState::Unreadable;
    }
    // An unreadable file outranks a changed one, though the report names both.
    return failed ? kManifestFailed : changed ? kManifestKept : kManifestDone;
}

ManifestResult RemoveUnchanged(const PathText& root, const std::vector<ManifestEntry>& entries, std::FILE* report) {
    bool kept = false, failed = false;
    for (const ManifestEntry& e : entries) {
        const PathText path = JoinPath(root, e.relative);
        const FileState state = StateOf(path, e, report, ", kept");
        kept = kept || state == FileState::Changed;
        failed = failed || state == FileState::Unreadable;
        // Only a file whose hash matched gets past this line to be deleted.
        if (state != FileState::Unchanged) continue;
        if (!DeleteOne(path)) {
            std::fprintf(report, "%s: cannot be deleted (in use?), kept\n", ShownPath(path).c_str());
            failed = true;
        } else {
            std::fprintf(report, "%s: removed\n", ShownPath(path).c_str());
        }
    }
    // Runs after all the files, even when some were kept; folders that still hold anything stay.
    for (const std::string& folder : FoldersDeepestFirst(entries)) RemoveFolderIfEmpty(JoinPath(root, folder));
    return failed ? kManifestFailed : kept ? kManifestKept : kManifestDone;
}
