/*
 * Gives the fuzz targets scratch files on disk and a file served from memory. The folder is made
 * on first request, and its path stays in g_folder for later paths and for the cleanup. The memory
 * callbacks take a MemoryFile as their handle and keep its state there, once UseMemoryFilePlatform
 * has put them into g_platform.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

std::string g_folder;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void RemoveFolder() {
    // FTW_DEPTH visits contents before their folder, since remove() needs an empty one; FTW_PHYS
    // keeps the walk from following symbolic links.
    if (!g_folder.empty()) nftw(g_folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int ReadMemory(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    MemoryFile* memory = static_cast<MemoryFile*>(file);
    // A seek may leave the position past the end; the test keeps the unsigned subtraction from
    // wrapping. With size 10 and position 7, a request for 8 bytes gets 3.
    uint32_t left = memory->position < memory->size ? memory->size - memory->position : 0;
    uint32_t n = size < left ? size : left;
    if (n) std::memcpy(buffer, memory->data + memory->position, n);
    memory->position += n;
    memory->bytesRead += n;
    if (got) *got = n;
    return 1;
}

int SeekMemory(FileHandle file, uint32_t offset) {
    static_cast<MemoryFile*>(file)->position = offset;
    return 1;
}

int CloseMemory(FileHandle file) {
    static_cast<MemoryFile*>(file)->closed = 1;
    return 1;
}

}  // namespace

const std::string& FuzzTempFolder() {
    if (g_folder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/salvenor-fuzz-XXXXXX";
        std::string buffer = pattern;
        // mkdtemp rewrites the X's in place; g_folder is still empty if it fails, so FuzzFail
        // removes nothing.
        if (!mkdtemp(&buffer[0])) FuzzFail("mkdtemp");
        g_folder = buffer;
        atexit(RemoveFolder);
    }
    return g_folder;
}

std::string FuzzTempPath(const char* name) {
    return FuzzTempFolder() + "/" + name;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors from flushing buffered bytes.
    return fclose(f) == 0 && ok;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
    fclose(f);
    return true;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

void FuzzFail(const char* what) {
    fprintf(stderr, "fuzz invariant broken: %s\n", what);
    RemoveFolder();  // abort() skips the atexit handler
    abort();
}

void UseMemoryFilePlatform() {
    g_platform.readFile = ReadMemory;
    g_platform.seekFile = SeekMemory;
    g_platform.closeFile = CloseMemory;
}
