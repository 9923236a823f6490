// The TIFF vocabulary of the component, each fact once: the field types, the tags it acts
// on, the layout of a directory, what an entry holds, which tags point at data of their
// own, and the file header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "component/tiff_bytes.h"

// Field types. 16 to 18 are BigTIFF's 8-byte ones.
constexpr uint16_t kTypeByte = 1, kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5;
constexpr uint16_t kTypeSByte = 6, kTypeUndefined = 7, kTypeSShort = 8, kTypeSLong = 9, kTypeSRational = 10;
constexpr uint16_t kTypeFloat = 11, kTypeDouble = 12, kTypeIfd = 13;
constexpr uint16_t kTypeLong8 = 16, kTypeSLong8 = 17, kTypeIfd8 = 18;

// Tags.
constexpr uint16_t kTagImageWidth = 256, kTagImageLength = 257, kTagBitsPerSample = 258, kTagCompression = 259;
constexpr uint16_t kTagPhotometric = 262, kTagStripOffsets = 273, kTagSamplesPerPixel = 277;
constexpr uint16_t kTagRowsPerStrip = 278, kTagStripByteCounts = 279, kTagPlanar = 284;
constexpr uint16_t kTagFreeOffsets = 288, kTagFreeByteCounts = 289;
constexpr uint16_t kTagTileWidth = 322, kTagTileLength = 323, kTagTileOffsets = 324, kTagTileByteCounts = 325;
constexpr uint16_t kTagSubIfds = 330, kTagSampleFormat = 339, kTagGlobalParameters = 400;
constexpr uint16_t kTagJpegStream = 513, kTagJpegStreamLength = 514;
constexpr uint16_t kTagJpegQTables = 519, kTagJpegDcTables = 520, kTagJpegAcTables = 521;
constexpr uint16_t kTagExifIfd = 34665, kTagGpsIfd = 34853, kTagInteropIfd = 40965;

constexpr uint16_t kClassicVersion = 42, kBigVersion = 43;
// Photometric YCbCr; Compression none.
constexpr uint32_t kPhotometricYCbCr = 6, kCompressionNone = 1;

// Bytes of one value of a field type; 0 for a type that classic TIFF does not define.
inline uint32_t TypeSize(uint16_t type) {
    switch (type) {
    case kTypeByte:
    case kTypeAscii:
    case kTypeSByte:
    case kTypeUndefined: return 1;
    case kTypeShort:
    case kTypeSShort: return 2;
    case kTypeLong:
    case kTypeSLong:
    case kTypeFloat:
    case kTypeIfd: return 4;
    case kTypeRational:
    case kTypeSRational:
    case kTypeDouble: return 8;
    default: return 0;
    }
}

// The unit that changes order when the file's byte order changes: a rational is two longs.
inline uint32_t SwapUnit(uint16_t type) {
    return (type == kTypeRational || type == kTypeSRational) ? 4 : TypeSize(type);
}

// A directory: an entry count, the entries, then the link to the next directory. A value
// that fits the entry's field is held in it, else the field is the value's offset.
struct DirectoryGeometry {
    uint32_t countBytes, entryBytes, fieldAt, fieldBytes, linkBytes;
    uint64_t EntryAt(uint64_t directory, uint64_t index) const { return directory + countBytes + entryBytes * index; }
    uint64_t LinkAt(uint64_t directory, uint64_t entries) const { return EntryAt(directory, entries); }
    uint64_t Bytes(uint64_t entries) const { return countBytes + entryBytes * entries + linkBytes; }
};
constexpr DirectoryGeometry kClassicGeometry{2, 12, 8, 4, 4};
constexpr DirectoryGeometry kBigGeometry{8, 20, 12, 8, 8};
inline const DirectoryGeometry& GeometryOf(bool big) {
    return big ? kBigGeometry : kClassicGeometry;
}

// One entry as it stands in a directory.
struct RawEntry {
    uint16_t tag = 0, type = 0;
    uint64_t count = 0;
    const uint8_t* field = nullptr;  // the value, or its offset, in the file's order
    uint64_t fieldNumber = 0;        // the field read as an offset
};

inline uint64_t Get64(const uint8_t* p, ByteOrder order) {
    uint64_t hi = Get32(p + (order == ByteOrder::Little ? 4 : 0), order);
    uint64_t lo = Get32(p + (order == ByteOrder::Little ? 0 : 4), order);
    return hi << 32 | lo;
}

inline RawEntry DecodeEntry(const uint8_t* p, ByteOrder order, bool big) {
    RawEntry e;
    e.tag = Get16(p, order);
    e.type = Get16(p + 2, order);
    e.count = big ? Get64(p + 4, order) : Get32(p + 4, order);
    e.field = p + GeometryOf(big).fieldAt;
    e.fieldNumber = big ? Get64(e.field, order) : Get32(e.field, order);
    return e;
}

// What the values of a tag are, where they are offsets of data of their own. Tags with a
// meaning of their own go by it whatever their type; any other tag of type IFD points at
// a directory.
enum class PointerKind {
    None,          // not offsets
    BlockOffsets,  // strips or tiles
    BlockCounts,   // their byte counts (not offsets)
    JpegStream,    // old-style JPEG interchange stream
    JpegLength,    // its length (not an offset)
    JpegTable,     // old-style JPEG quantisation or Huffman tables
    FreeSpace,     // the source file's free space lists (offsets into nothing that moves)
    Directory,     // other directories
};

inline PointerKind PointerKindOf(uint16_t tag, uint16_t type) {
    switch (tag) {
    case kTagStripOffsets:
    case kTagTileOffsets: return PointerKind::BlockOffsets;
    case kTagStripByteCounts:
    case kTagTileByteCounts: return PointerKind::BlockCounts;
    case kTagJpegStream: return PointerKind::JpegStream;
    case kTagJpegStreamLength: return PointerKind::JpegLength;
    case kTagJpegQTables:
    case kTagJpegDcTables:
    case kTagJpegAcTables: return PointerKind::JpegTable;
    case kTagFreeOffsets:
    case kTagFreeByteCounts: return PointerKind::FreeSpace;
    case kTagSubIfds:
    case kTagGlobalParameters:
    case kTagExifIfd:
    case kTagGpsIfd:
    case kTagInteropIfd: return PointerKind::Directory;
    default: return type == kTypeIfd ? PointerKind::Directory : PointerKind::None;
    }
}

// True when the values of such a tag are offsets of data whose extent the entry does not give.
inline bool PointsAtData(PointerKind kind) {
    return kind == PointerKind::BlockOffsets || kind == PointerKind::JpegStream || kind == PointerKind::JpegTable ||
           kind == PointerKind::Directory;
}

// The file header: byte order, version, first directory.
struct TiffHeader {
    ByteOrder order = ByteOrder::Little;
    bool big = false;  // BigTIFF: 8-byte offsets and counts
    uint64_t first = 0;
};
constexpr size_t kClassicHeaderBytes = 8, kBigHeaderBytes = 16;

// Reads a classic header from the first 8 bytes, or a BigTIFF one (8-byte offsets only)
// from the first 16; false when `bytes` holds neither.
bool ParseTiffHeader(const uint8_t* bytes, size_t size, TiffHeader& header);
