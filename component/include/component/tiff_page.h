// One page (directory) of a classic TIFF held in memory, parsed defensively, and
// the bytes that place it, unchanged in content, at the end of another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/tiff_bytes.h"

// Results of the component's operations; every failure is negative.
enum TiffResult : int32_t {
    kTiffOk = 0,
    kTiffBadArgument = -1,
    kTiffPageUnreadable = -2,    // the page file cannot be opened or read
    kTiffPageInvalid = -3,       // not a classic TIFF, or its first directory is broken
    kTiffPageUnsupported = -4,   // wide samples that a change of byte order would alter
    kTiffDocumentUnreadable = -5,
    kTiffDocumentInvalid = -6,   // not a classic TIFF, or its directory chain is broken
    kTiffWriteFailed = -7,
    kTiffTooLarge = -8,          // the result would pass kMaxDocument
};

// The largest document, in bytes: classic TIFF offsets reach 4 GiB, but the 32-bit C
// runtime's file positions (and so most readers built with it) only 2 GiB.
constexpr uint64_t kMaxDocument = 0x7FFFFFFFu;

struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t bytes = 0;           // count times the type's size
    const uint8_t* value = nullptr;  // the value bytes in the source, in the source's order
};

// A span of image data in the source.
struct TiffBlock {
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct TiffPage {
    const uint8_t* source = nullptr;  // the whole file the page was parsed from
    ByteOrder order = ByteOrder::Little;
    uint32_t nextIfd = 0;
    std::vector<TiffEntry> entries;   // sorted by tag; image-data pointers rewritten on build
    uint16_t offsetsTag = 0;          // 273 (strips) or 324 (tiles)
    uint16_t countsTag = 0;           // 279 or 325
    std::vector<TiffBlock> blocks;    // the strips or tiles
    bool hasJpegStream = false;       // old-style JPEG interchange stream (513/514)
    TiffBlock jpegStream;
    uint32_t widestSample = 1;        // largest BitsPerSample value
};

// The most entries and image blocks that a page may have; more is taken as damage.
constexpr uint32_t kMaxBlocks = 1u << 20;

// Reads the header of `bytes` (byte order, version 42) and the offset of the first directory.
bool ParseTiffHeader(const uint8_t* bytes, size_t size, ByteOrder& order, uint32_t& firstIfd);

// Parses the directory at `ifdOffset`. Every value and block is checked to lie in the
// buffer; `page` points into `bytes`, which must outlive it. Result kTiffOk or kTiffPageInvalid.
int32_t ParseTiffDirectory(const uint8_t* bytes, size_t size, ByteOrder order, uint32_t ifdOffset,
                           TiffPage& page);

// True when the page has ImageWidth and ImageLength, each one SHORT or LONG above zero.
bool HasImageDimensions(const TiffPage& page);

// Builds, for a file in byte order `target` whose end is at the even offset `base`, the bytes
// that add `page`: its image blocks, its out-of-line values and its directory (last), with
// next-directory pointer 0. `ifdOffset` receives the directory's file offset.
int32_t BuildPageTail(const TiffPage& page, ByteOrder target, uint32_t base,
                      std::vector<uint8_t>& tail, uint32_t& ifdOffset);
