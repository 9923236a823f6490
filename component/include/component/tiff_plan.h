// The plan of the bytes that add one page to the end of a document: ranges of the page
// file copied as they stand (strips, tiles, JPEG interchange streams), then the generated
// bytes (old-style JPEG tables, the directories and their values), the page's directory
// last. Everything that a directory points at is relocated with it: image data, JPEG
// tables, and SubIFDs, EXIF, GPS and interoperability directories with what they point at.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "component/page_source.h"
#include "component/tiff_page.h"

struct CopyRange {
    uint64_t source = 0;
    uint32_t length = 0;
    uint8_t turn = 0;  // bytes of one sample to reverse when the byte order changes; 0: none
};

// The most levels of directories below a page (a SubIFD's own SubIFDs, an EXIF directory's
// interoperability directory), and the most directories of one page, the page's own and
// those left out included. A page past either is refused.
constexpr int kMaxDirectoryDepth = 32;
constexpr uint32_t kMaxPageDirectories = 65536;

// Image data of at least this many bytes is placed at the same offset within a 4 KiB page
// as in the page file.
constexpr uint64_t kAlignedData = 256u << 10;

struct TailPlan {
    uint64_t rangesAt = 0;           // zeros from the base up to here
    std::vector<CopyRange> ranges;   // written one after the other from rangesAt
    std::vector<uint8_t> generated;  // then these, from an even offset
    uint32_t generatedAt = 0;
    uint32_t ifd = 0;  // the page's directory, which ends the tail
    uint64_t end = 0;  // the first byte after the tail
};

// What a LONG of a planned entry is set to: the address in the document of ...
enum class ReferenceKind : uint8_t {
    None,       // nothing: 0
    Range,      // a copied range
    Value,      // a generated value (an old-style JPEG table)
    Directory,  // a planned directory
};

struct PlannedReference {
    ReferenceKind kind = ReferenceKind::None;
    uint32_t index = 0;  // of the range, value or directory
};

struct PlannedEntry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;          // in the document's order
    std::vector<PlannedReference> refs;  // when set, one per LONG of the value
};

// The strips or the tiles of a directory: offsets, and counts when it has them.
struct ImageBlocks {
    const TiffEntry* offsets = nullptr;
    const TiffEntry* counts = nullptr;
    uint16_t offsetsTag = 0, countsTag = 0;
};

// What the plan holds less than the page, each with the tag whose entry it was.
enum class LeftOutKind : uint8_t {
    Directory,    // a pointer to a directory that cannot be read (`why` says what failed)
    ChainLink,    // the link of a SubIFD's chain to a child that cannot be read
    Value,        // an entry whose value lies past the end of the file
    UnknownType,  // an entry of a field type that TIFF does not define
    Repeated,     // a later copy of a tag that the directory holds already
    FreeSpace,    // FreeOffsets or FreeByteCounts, which describe the source file
    JpegStream,   // an old-style JPEG interchange stream outside the file
    LaterPages,   // the page file's link to a next page
};

struct LeftOut {
    LeftOutKind kind = LeftOutKind::Value;
    uint16_t tag = 0;
    TiffCheck why = TiffCheck::None;  // for a directory: the check it failed
    uint16_t whyTag = 0;              // and the tag at fault there
};

class PagePlanner {
public:
    PagePlanner(PageSource& source, const TiffHeader& header, ByteOrder target);
    // Reads the page's first directory and all that it points at.
    TiffOutcome ReadPage();
    // Lays the page out from `base` (even) in the document.
    TiffOutcome Layout(uint32_t base, TailPlan& plan) const;
    // What ReadPage left out of a page that it took, in the order met.
    const std::vector<LeftOut>& LeftOutOfThePage() const { return leftOut_; }

private:
    // A directory read and planned, and where it is in directories_.
    struct PlannedDirectory {
        TiffOutcome outcome;
        uint32_t index = 0;
    };
    // `chained`: the directory's link to a next one is followed (a SubIFD's chain of children).
    PlannedDirectory PlanDirectory(uint64_t offset, int depth, bool isPage, bool chained = false);
    PlannedReference PlanChild(uint64_t at, int depth, bool child, uint16_t tag, TiffOutcome& outcome);
    void NoteLeftOut(const TiffDirectory& d, bool isPage);
    TiffOutcome PlanEntries(const TiffDirectory& d, int depth, std::vector<PlannedEntry>& out);
    TiffOutcome ImageData(const TiffDirectory& d, bool isPage, std::vector<PlannedEntry>& out);
    TiffOutcome PlanBlocks(const TiffDirectory& d, const ImageBlocks& b, std::vector<PlannedEntry>& out);
    TiffOutcome JpegTables(const TiffEntry& e, std::vector<PlannedEntry>& out);
    TiffOutcome SubDirectories(const TiffEntry& e, int depth, std::vector<PlannedEntry>& out);
    PlannedEntry InDocumentOrder(const TiffEntry& e) const;
    void JpegStream(const TiffDirectory& d, std::vector<PlannedEntry>& out);
    bool HasDimensions(const TiffDirectory& d) const;
    struct PlacedAddresses;
    uint32_t PlaceDirectory(size_t index, const PlacedAddresses& placed, TailPlan& plan) const;

    // The sizes of the plan before a pointed-at directory, to take it back when it is left out.
    struct Snapshot {
        size_t ranges, values, directories, seen, children, leftOut;
        uint64_t budget;
    };
    Snapshot Take() const;
    void Restore(const Snapshot& snapshot);
    bool Overlaps(uint64_t from, uint64_t to) const;

    PageSource& source_;
    TiffHeader header_;
    ByteOrder target_;
    uint64_t budget_ = kMaxPageMetadata;
    uint32_t tried_ = 0;  // directories read or tried, left out or not
    std::vector<CopyRange> ranges_;
    std::vector<std::vector<uint8_t>> values_;            // generated values: old-style JPEG tables
    std::vector<std::vector<PlannedEntry>> directories_;  // children before parents, the page last
    std::vector<PlannedReference> links_;                 // each one's link to a next directory
    std::map<uint64_t, uint64_t> seen_;                   // the entry tables read so far: start, end
    std::vector<uint64_t> seenOrder_;                     // their starts in the order read
    std::map<uint64_t, PlannedReference> children_;       // SubIFDs copied so far, by their offset
    std::vector<uint64_t> childrenOrder_;                 // in the order copied
    std::vector<LeftOut> leftOut_;
};

// True when the directory names image blocks (strips or tiles, offsets with counts) that
// all lie in a file of `size` bytes.
bool ImageBlocksInFile(const TiffDirectory& d, ByteOrder order, uint64_t size);
