// Reading the directories of a classic or BigTIFF file defensively, with exact reads from a
// PageSource: each entry with its value, in the file's byte order, in classic TIFF's types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component/multitiff.h"
#include "component/page_source.h"
#include "component/tiff_format.h"

inline TiffOutcome Refused(int32_t result, TiffCheck check, uint16_t tag = 0) {
    return {result, check, tag};
}
inline bool Failed(const TiffOutcome& outcome) {
    return outcome.result != kTiffOk;
}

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

// An entry whose value lies past the end of the file, left out of `entries`.
struct OutsideEntry {
    uint16_t tag = 0, type = 0;
};

struct TiffDirectory {
    uint64_t offset = 0;
    uint64_t end = 0;  // the first byte after the entry table and the link
    uint64_t next = 0;
    std::vector<TiffEntry> entries;      // sorted by tag, each tag once
    std::vector<OutsideEntry> outside;   // in the order of the file
    std::vector<OutsideEntry> unknown;   // entries of a type that TIFF does not define, skipped
    std::vector<OutsideEntry> repeated;  // later copies of a tag, dropped
};

// Reads the header of a classic TIFF or a BigTIFF from the start of the page.
bool ReadTiffHeader(PageSource& source, TiffHeader& header);
// Opens the page file at `path` and reads its header.
TiffOutcome LoadTiffPage(const char* path, PageSource& source, TiffHeader& header);

// Reads the directory at `offset`, taking its entries and out-of-line values from `budget`.
// Entries of a type that classic TIFF does not define are left out, and so are entries whose
// value lies past the end of the file (listed in `outside`); a repeated tag keeps its first
// occurrence. kTiffPageInvalid for damage, kTiffPageUnsupported for a BigTIFF value
// that does not fit classic TIFF, kTiffPageUnreadable when a read fails.
TiffOutcome ReadTiffDirectory(PageSource& source, const TiffHeader& header, uint64_t offset, uint64_t& budget,
                              TiffDirectory& directory);

const TiffEntry* FindEntry(const TiffDirectory& directory, uint16_t tag);
// The index-th value of a BYTE, SHORT, LONG or IFD entry.
bool EntryNumber(const TiffEntry& entry, uint32_t index, ByteOrder order, uint32_t& value);
// The single value of such an entry, or `otherwise` when the entry is missing.
bool EntryValueOr(const TiffDirectory& directory, uint16_t tag, ByteOrder order, uint32_t otherwise, uint32_t& value);
