// What the script does to the world around the plug-in before and after its
// calls: folders, files, environment. Paths are Windows-style texts; natively
// every '\' becomes '/', as the posix backend does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TreeEntry {
    std::string name;  // relative, '\' between levels
    bool isFolder;
    uint64_t size;
};

bool MakeFolders(const std::string& path);  // with every missing parent
bool WriteBytes(const std::string& path, const std::string& bytes);
bool ReadBytes(const std::string& path, std::string* bytes);
bool RemoveTree(const std::string& path);
// Takes every write permission from a file (on Windows: the read-only attribute).
bool MakeReadOnly(const std::string& path);
// Every entry under `path`, sorted by name; false when `path` is not a folder.
bool ListTree(const std::string& path, std::vector<TreeEntry>* entries);
bool SetEnvironment(const std::string& name, const std::string* value);  // null value: unset
