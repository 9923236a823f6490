// A minimal reader of one tag of the first directory of a little-endian TIFF.
// Every count and offset comes from an outside file, so each is checked before
// it is used, and short files are simply files that hold fewer bytes.
#include "output/tiff_tag_reader.h"

#include <cstdlib>
#include <cstring>

void* (*tiffBlockAllocate)(size_t size) = std::malloc;
void (*tiffBlockFree)(void* block) = std::free;

namespace {
constexpr uint32_t kLittleEndianMagic = 0x002A4949;  // "II", 42
constexpr uint32_t kEntrySize = 12;

uint16_t Little16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads up to `size` bytes at the current position; returns how many arrived.
// A platform may deliver less than asked before the end, so it asks again until
// the end of the file (a read of nothing) or a failure.
uint32_t ReadUpTo(FileHandle file, uint8_t* buffer, uint32_t size) {
    uint32_t total = 0;
    while (total < size) {
        uint32_t got = 0;
        if (!g_platform.readFile(file, buffer + total, size - total, &got) || got == 0) break;
        if (got > size - total) got = size - total;  // never trust a count beyond the request
        total += got;
    }
    return total;
}

bool ReadExactly(FileHandle file, uint8_t* buffer, uint32_t size) {
    return ReadUpTo(file, buffer, size) == size;
}

// Searches the complete entries of the block; on a match reads the value into buffer.
int FindInEntries(FileHandle file, const uint8_t* entries, uint32_t complete, uint16_t tag, uint8_t* buffer,
                  uint32_t size) {
    for (uint32_t i = 0; i < complete; ++i) {
        const uint8_t* entry = entries + i * kEntrySize;
        if (Little16(entry) != tag) continue;
        const uint32_t count = Little32(entry + 4);
        const uint32_t wanted = count < size ? count : size;
        uint32_t delivered = 0;
        if (wanted > 0 && g_platform.seekFile(file, Little32(entry + 8))) delivered = ReadUpTo(file, buffer, wanted);
        // Whatever a failed or short read may have left there is not the value.
        std::memset(buffer + delivered, 0, size - delivered);
        return 1;
    }
    return 0;
}
}  // namespace

// Contract: buffer holds `size` bytes and ends up as the value's first bytes
// followed by zeros, or all zeros. The file stays open; its position moves.
// The entry block is allocated here and freed before the return.
int ReadTiffTag(FileHandle file, uint16_t tag, uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, size);
    if (file == nullptr || !g_platform.seekFile(file, 0)) return 0;

    uint8_t header[8];
    if (!ReadExactly(file, header, 4) || Little32(header) != kLittleEndianMagic) return 0;
    if (!ReadExactly(file, header + 4, 4)) return 0;
    if (!g_platform.seekFile(file, Little32(header + 4))) return 0;

    uint8_t countBytes[2];
    if (!ReadExactly(file, countBytes, 2)) return 0;
    const uint32_t count = Little16(countBytes);
    if (count > kMaxTiffEntries || count == 0) return 0;

    uint8_t* entries = static_cast<uint8_t*>(tiffBlockAllocate(count * kEntrySize));
    if (entries == nullptr) return 0;
    // Only the entries that the file holds in full are searched.
    const uint32_t complete = ReadUpTo(file, entries, count * kEntrySize) / kEntrySize;
    const int result = FindInEntries(file, entries, complete, tag, buffer, size);
    tiffBlockFree(entries);
    return result;
}
