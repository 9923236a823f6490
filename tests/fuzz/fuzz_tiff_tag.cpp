// ReadTiffTag over arbitrary bytes, served from memory. The first four input
// bytes choose the tag and the buffer size; the rest is the file. The result and
// every byte of the buffer are compared with a model of the documented reader.
#include <cstdint>
#include <cstring>
#include <vector>

#include "output/tiff_tag_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes of `file` from `offset`, at most `n`, into `out`; how many there were.
uint32_t Take(const uint8_t* file, uint32_t fileSize, uint32_t offset, uint32_t n, uint8_t* out) {
    if (offset >= fileSize) return 0;
    uint32_t got = fileSize - offset < n ? fileSize - offset : n;
    std::memcpy(out, file + offset, got);
    return got;
}

int ModelReadTiffTag(const uint8_t* file, uint32_t fileSize, uint16_t tag, uint8_t* buffer, uint32_t size) {
    std::memset(buffer, 0, size);
    uint8_t head[8];
    if (Take(file, fileSize, 0, 8, head) < 8) return 0;
    if (Little32(head) != 0x002A4949u) return 0;
    uint32_t ifd = Little32(head + 4);
    uint8_t countBytes[2];
    if (Take(file, fileSize, ifd, 2, countBytes) < 2) return 0;
    uint32_t count = countBytes[0] | countBytes[1] << 8;
    if (count >= 100) return 0;
    std::vector<uint8_t> entries(count * 12 + 1);
    uint32_t got = Take(file, fileSize, ifd + 2, count * 12, entries.data());
    for (uint32_t i = 0; i + 1 <= got / 12; ++i) {
        const uint8_t* entry = &entries[i * 12];
        if ((entry[0] | entry[1] << 8) != tag) continue;
        uint32_t valueCount = Little32(entry + 4);
        uint32_t n = valueCount < size ? valueCount : size;
        Take(file, fileSize, Little32(entry + 8), n, buffer);
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseMemoryFilePlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    uint16_t tag = uint16_t(data[0] | data[1] << 8);
    // Mostly the plug-in's own call (33535, 512 bytes), otherwise a small size around it.
    uint32_t bufferSize = (data[2] & 0x80) ? ((data[2] & 0x7f) << 8 | data[3]) % 1100 : 512;
    if (data[2] & 0x40 && !(data[2] & 0x80)) tag = 33535;
    // The position starts elsewhere than 0: the reader must seek to the header itself.
    MemoryFile file = {data + 4, uint32_t(size - 4), 7, 0, 0};

    // Exactly `bufferSize` bytes on the heap, so that a write past the end shows.
    std::vector<uint8_t> model(bufferSize + 1, 0);
    uint8_t* buffer = new uint8_t[bufferSize ? bufferSize : 1];
    std::memset(buffer, 0xCC, bufferSize ? bufferSize : 1);
    int result = ReadTiffTag(&file, tag, buffer, bufferSize);
    int expected = ModelReadTiffTag(file.data, file.size, tag, model.data(), bufferSize);

    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(std::memcmp(buffer, model.data(), bufferSize) == 0);
    FUZZ_CHECK(!file.closed);  // the caller owns the handle
    // Header, offset, count, at most 99 entries and the value: nothing more is read.
    FUZZ_CHECK(uint32_t(file.bytesRead) <= 8 + 2 + 99 * 12 + bufferSize);
    delete[] buffer;
    return 0;
}
