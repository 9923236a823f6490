// The list of the files that the installer put into a folder, each with its SHA-256, and
// the two things done with it: before installing, that none of those names is taken yet;
// when uninstalling, that each file is removed only while it is still the one installed.
// A line is "<64 hex digits>  <path>", the path relative to the folder, '\' between names
// (the layout of sha256sum's output).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
using PathText = std::wstring;
#else
using PathText = std::string;
#endif

struct ManifestEntry {
    std::string hash;      // 64 lower-case hex digits
    std::string relative;  // as written, '\' between names
};

enum ManifestResult {
    kManifestDone = 0,     // check: no name taken; unchanged: none changed; remove: every file removed or gone
    kManifestKept = 1,     // check: names taken; unchanged, remove: changed files (kept); all listed
    kManifestFailed = 2,   // unchanged: files that cannot be read; remove: or not deleted (listed)
    kManifestRefused = 3,  // unreadable or malformed list, or a bad argument: nothing was done
};

// Reads and checks the whole list first: a line that is not a hash and a plain relative
// path inside the folder (no drive, no leading '\', no "." or ".." names) refuses it all.
bool ReadManifest(const PathText& file, std::vector<ManifestEntry>& entries, std::string& error);

// Every listed name that already exists in `root` is reported.
ManifestResult CheckNamesFree(const PathText& root, const std::vector<ManifestEntry>& entries, std::FILE* report);

// Before an upgrade removes anything: every listed file that is there still has its hash.
// kManifestKept when some changed, kManifestFailed when some cannot be read (each listed).
ManifestResult CheckUnchanged(const PathText& root, const std::vector<ManifestEntry>& entries, std::FILE* report);

// Deletes each listed file whose content still has its hash, keeps (and reports) one that
// changed, then removes each listed file's folder, deepest first, while it is empty. `root`
// itself stays.
ManifestResult RemoveUnchanged(const PathText& root, const std::vector<ManifestEntry>& entries, std::FILE* report);

// SHA-256 of a file's content; false when it cannot be read.
bool HashFile(const PathText& path, std::string& hex);

// `root` joined with a listed path, with this system's separator.
PathText JoinPath(const PathText& root, const std::string& relative);
std::string ShownPath(const PathText& path);
