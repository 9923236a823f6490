// Reading the directories of a classic or BigTIFF file defensively, with exact reads from a
// PageSource: each entry with its value, in the file's byte order, in classic TIFF's types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/page_source.h"
#include "component/tiff_format.h"

// Results of the component's operations; every failure is negative.
enum TiffResult : int32_t {
    kTiffOk = 0,
    kTiffBadArgument = -1,
    kTiffPageUnreadable = -2,   // the page file cannot be opened or read
    kTiffPageInvalid = -3,      // not a TIFF, or a directory it uses is broken
    kTiffPageUnsupported = -4,  // a page that cannot go into the document unchanged
    kTiffDocumentUnreadable = -5,
    kTiffDocumentInvalid = -6,  // not a classic TIFF, or its directory chain is broken
    kTiffWriteFailed = -7,
    kTiffTooLarge = -8,  // the result would pass kMaxDocument
    kTiffOutOfMemory = -9,
};

// The largest document, in bytes: classic TIFF offsets reach 4 GiB, but the 32-bit C
// runtime's file positions (and so most readers built with it) only 2 GiB.
constexpr uint64_t kMaxDocument = 0x7FFFFFFFu;

// The most image blocks that one directory may have; more is taken as damage.
constexpr uint32_t kMaxBlocks = 1u << 20;
// The most bytes of directories and values read from one page, all directories together.
constexpr uint64_t kMaxPageMetadata = 16u << 20;

struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;  // a classic type: BigTIFF's 8-byte ones are narrowed
    uint32_t count = 0;
    std::vector<uint8_t> value;  // count times the type's size, in the file's order
};

struct TiffDirectory {
    uint64_t offset = 0;
    uint64_t end = 0;  // the first byte after the entry table and the link
    uint64_t next = 0;
    std::vector<TiffEntry> entries;  // sorted by tag, each tag once
};

// Reads the header of a classic TIFF or a BigTIFF from the start of the page.
bool ReadTiffHeader(PageSource& source, TiffHeader& header);

// Reads the directory at `offset`, taking its entries and out-of-line values from `budget`.
// Entries of a type that classic TIFF does not define are left out; a repeated tag keeps its
// first occurrence. kTiffOk, kTiffPageInvalid for damage, kTiffPageUnsupported for a BigTIFF
// value that does not fit classic TIFF, kTiffPageUnreadable when a read fails.
int32_t ReadTiffDirectory(PageSource& source, const TiffHeader& header, uint64_t offset, uint64_t& budget,
                          TiffDirectory& directory);

const TiffEntry* FindEntry(const TiffDirectory& directory, uint16_t tag);
// The index-th value of a BYTE, SHORT, LONG or IFD entry.
bool EntryNumber(const TiffEntry& entry, uint32_t index, ByteOrder order, uint32_t& value);
// The single value of such an entry, or `otherwise` when the entry is missing.
bool EntryValueOr(const TiffDirectory& directory, uint16_t tag, ByteOrder order, uint32_t otherwise, uint32_t& value);
