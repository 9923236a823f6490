// Helpers shared by the fuzz targets: a private temp folder, whole-file I/O,
// and an in-memory file that a PlatformOps table can serve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A folder made once per process under $TMPDIR (or /tmp), removed at exit.
const std::string& FuzzTempFolder();
// FuzzTempFolder() + "/" + name.
std::string FuzzTempPath(const char* name);

bool WriteWholeFile(const std::string& path, const void* data, size_t size);
bool ReadWholeFile(const std::string& path, std::string* bytes);
void RemoveFile(const std::string& path);

// Reports a broken invariant with its input and aborts, so libFuzzer keeps the input.
[[noreturn]] void FuzzFail(const char* what);
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) FuzzFail(#condition); \
    } while (0)

// The in-memory file behind the memory platform.
struct MemoryFile {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
    int closed;     // closeFile was called on it
    int bytesRead;  // total delivered, for a bound on the reader's work
};

// Makes g_platform's readFile/seekFile/closeFile serve MemoryFile handles.
// readFile delivers what lies between the position and the end (a short read
// at the end is a success, as on Win32); seekFile accepts any offset.
void UseMemoryFilePlatform();
