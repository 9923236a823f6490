#include "host/host_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path SystemPath(const std::string& path) {
#ifdef _WIN32
    return fs::path(path);
#else
    std::string mapped = path;
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    return fs::path(mapped);
#endif
}

void ListInto(const fs::path& folder, const std::string& prefix, std::vector<TreeEntry>* entries) {
    std::error_code code;
    std::vector<fs::directory_entry> children;
    for (const auto& child : fs::directory_iterator(folder, code)) children.push_back(child);
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& child : children) {
        std::string name = prefix + child.path().filename().string();
        bool isFolder = child.is_directory(code) && !child.is_symlink(code);
        entries->push_back({name, isFolder, isFolder ? 0 : uint64_t(child.file_size(code))});
        if (isFolder) ListInto(child.path(), name + "\\", entries);
    }
}

}  // namespace

bool MakeFolders(const std::string& path) {
    std::error_code code;
    fs::create_directories(SystemPath(path), code);
    return fs::is_directory(SystemPath(path), code);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(SystemPath(path).string().c_str(), "wb");
    if (file == nullptr) return false;
    bool whole = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && whole;
}

bool ReadBytes(const std::string& path, std::string* bytes) {
    FILE* file = fopen(SystemPath(path).string().c_str(), "rb");
    if (file == nullptr) return false;
    bytes->clear();
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes->append(block, got);
    fclose(file);
    return true;
}

bool RemoveTree(const std::string& path) {
    std::error_code code;
    fs::remove_all(SystemPath(path), code);
    return !code;
}

bool ListTree(const std::string& path, std::vector<TreeEntry>* entries) {
    entries->clear();
    std::error_code code;
    if (!fs::is_directory(SystemPath(path), code)) return false;
    ListInto(SystemPath(path), "", entries);
    return true;
}

bool SetEnvironment(const std::string& name, const std::string* value) {
#ifdef _WIN32
    // _putenv_s also sets the process environment that a started program inherits.
    return _putenv_s(name.c_str(), value ? value->c_str() : "") == 0;
#else
    return value ? setenv(name.c_str(), value->c_str(), 1) == 0 : unsetenv(name.c_str()) == 0;
#endif
}
