#include "host/host_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#endif

#include "host/host_backend.h"

namespace fs = std::filesystem;

namespace {

// Script paths are bytes of the ANSI code page, as the plug-in's are: on Windows they
// are turned into UTF-16 by that code page (the standard library would take them for
// UTF-8), natively every '\\' that is not the second byte of a double-byte character
// becomes '/', as the posix backend maps the plug-in's paths.
fs::path SystemPath(const std::string& path) {
#ifdef _WIN32
    std::wstring wide(path.size(), L'\0');
    int length = path.empty()
                     ? 0
                     : MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), &wide[0], int(wide.size()));
    wide.resize(size_t(length));
    return fs::path(wide);
#else
    std::string mapped = path;
    for (size_t i = 0; i < mapped.size(); ++i) {
        if (HostIsLeadByte(static_cast<unsigned char>(mapped[i])) && i + 1 < mapped.size()) ++i;
        else if (mapped[i] == '\\')
            mapped[i] = '/';
    }
    return fs::path(mapped);
#endif
}

// A name on disk as the plug-in's listing gives it: ANSI code page bytes.
std::string AnsiName(const fs::path& name) {
#ifdef _WIN32
    const std::wstring& wide = name.native();
    if (wide.empty()) return std::string();
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
#else
    return name.string();
#endif
}

// A script path opened for binary reading or writing, by the same mapping as every other use.
FILE* OpenFile(const std::string& path, bool write) {
#ifdef _WIN32
    return _wfopen(SystemPath(path).c_str(), write ? L"wb" : L"rb");
#else
    return fopen(SystemPath(path).c_str(), write ? "wb" : "rb");
#endif
}

void ListInto(const fs::path& folder, const std::string& prefix, std::vector<TreeEntry>* entries) {
    std::error_code code;
    std::vector<std::pair<std::string, fs::directory_entry>> children;
    for (const auto& child : fs::directory_iterator(folder, code))
        children.emplace_back(AnsiName(child.path().filename()), child);
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [childName, child] : children) {
        std::string name = prefix + childName;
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
    FILE* file = OpenFile(path, true);
    if (file == nullptr) return false;
    bool whole = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && whole;
}

bool ReadBytes(const std::string& path, std::string* bytes) {
    FILE* file = OpenFile(path, false);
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

bool MakeReadOnly(const std::string& path) {
    std::error_code code;
    fs::permissions(SystemPath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, code);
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
