#include "component/tiff_page.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kBitsPerSample = 258;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kJpegStream = 513;
constexpr uint16_t kJpegStreamLength = 514;

// Pointers into the source file that mean nothing once the page moves: dropped, so the
// result stays a valid file. The page's image data is relocated separately.
bool IsDroppedPointer(uint16_t tag, uint16_t type) {
    switch (tag) {
    case 288: case 289:     // FreeOffsets, FreeByteCounts
    case 330:               // SubIFDs
    case 400:               // GlobalParametersIFD
    case 34665:             // Exif IFD
    case 34853:             // GPS IFD
    case 40965:             // Interoperability IFD
        return true;
    default:
        return type == 13;  // any other directory pointer
    }
}

bool ReadUnsigned(const TiffEntry& e, uint32_t i, ByteOrder order, uint32_t& out) {
    if (i >= e.count) return false;
    if (e.type == 3) { out = Get16(e.value + 2 * i, order); return true; }
    if (e.type == 4) { out = Get32(e.value + 4 * i, order); return true; }
    return false;
}

const TiffEntry* Find(const std::vector<TiffEntry>& all, uint16_t tag) {
    for (const TiffEntry& e : all)
        if (e.tag == tag) return &e;
    return nullptr;
}

void Align(std::vector<uint8_t>& out) {
    if (out.size() % 2) out.push_back(0);
}

}  // namespace

bool ParseTiffHeader(const uint8_t* bytes, size_t size, ByteOrder& order, uint32_t& firstIfd) {
    if (bytes == nullptr || size < 8) return false;
    if (bytes[0] == 'I' && bytes[1] == 'I') order = ByteOrder::Little;
    else if (bytes[0] == 'M' && bytes[1] == 'M') order = ByteOrder::Big;
    else return false;
    if (Get16(bytes + 2, order) != 42) return false;
    firstIfd = Get32(bytes + 4, order);
    return true;
}

int32_t ParseTiffDirectory(const uint8_t* bytes, size_t size, ByteOrder order, uint32_t ifdOffset,
                           TiffPage& page) {
    page = TiffPage();
    page.source = bytes;
    page.order = order;
    if (ifdOffset < 8 || !InFile(ifdOffset, 2, size)) return kTiffPageInvalid;
    uint32_t n = Get16(bytes + ifdOffset, order);
    if (n == 0 || !InFile(ifdOffset + 2u, uint64_t(n) * 12, size)) return kTiffPageInvalid;
    const uint8_t* p = bytes + ifdOffset + 2;
    if (InFile(ifdOffset + 2u + 12u * n, 4, size)) page.nextIfd = Get32(p + 12 * n, order);

    std::vector<TiffEntry> all;
    all.reserve(n);
    for (uint32_t i = 0; i < n; ++i, p += 12) {
        TiffEntry e;
        e.tag = Get16(p, order);
        e.type = Get16(p + 2, order);
        e.count = Get32(p + 4, order);
        uint32_t unit = TypeSize(e.type);
        if (unit == 0) continue;                       // unknown type: readers skip it too
        uint64_t bytesNeeded = uint64_t(e.count) * unit;
        if (bytesNeeded <= 4) {
            e.value = p + 8;
        } else {
            uint32_t at = Get32(p + 8, order);
            if (!InFile(at, bytesNeeded, size)) return kTiffPageInvalid;
            e.value = bytes + at;
        }
        e.bytes = uint32_t(bytesNeeded);
        all.push_back(e);
    }
    // Directories are sorted by tag; a repeated tag keeps its first occurrence.
    std::stable_sort(all.begin(), all.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const TiffEntry& a, const TiffEntry& b) { return a.tag == b.tag; }),
              all.end());

    const TiffEntry* offsets = Find(all, kStripOffsets);
    const TiffEntry* counts = Find(all, kStripByteCounts);
    page.offsetsTag = kStripOffsets;
    page.countsTag = kStripByteCounts;
    if (offsets == nullptr) {
        offsets = Find(all, kTileOffsets);
        counts = Find(all, kTileByteCounts);
        page.offsetsTag = kTileOffsets;
        page.countsTag = kTileByteCounts;
    }
    if (offsets == nullptr || counts == nullptr || offsets->count == 0 ||
        offsets->count != counts->count || offsets->count > kMaxBlocks)
        return kTiffPageInvalid;
    page.blocks.resize(offsets->count);
    for (uint32_t i = 0; i < offsets->count; ++i) {
        TiffBlock& b = page.blocks[i];
        if (!ReadUnsigned(*offsets, i, order, b.offset) || !ReadUnsigned(*counts, i, order, b.length))
            return kTiffPageInvalid;
        if (b.length != 0 && !InFile(b.offset, b.length, size)) return kTiffPageInvalid;
    }

    const TiffEntry* jpeg = Find(all, kJpegStream);
    const TiffEntry* jpegLength = Find(all, kJpegStreamLength);
    if (jpeg && jpegLength && jpeg->count == 1 && jpegLength->count == 1 &&
        ReadUnsigned(*jpeg, 0, order, page.jpegStream.offset) &&
        ReadUnsigned(*jpegLength, 0, order, page.jpegStream.length) &&
        InFile(page.jpegStream.offset, page.jpegStream.length, size))
        page.hasJpegStream = true;

    if (const TiffEntry* bps = Find(all, kBitsPerSample)) {
        page.widestSample = 0;
        for (uint32_t i = 0; i < bps->count && i < 64; ++i) {
            uint32_t v = 0;
            if (ReadUnsigned(*bps, i, order, v)) page.widestSample = std::max(page.widestSample, v);
        }
    }

    for (const TiffEntry& e : all) {
        if (e.tag == page.offsetsTag || e.tag == page.countsTag) {
            page.entries.push_back(e);   // rewritten as LONG when built
            continue;
        }
        if (e.tag == kStripOffsets || e.tag == kStripByteCounts || e.tag == kTileOffsets ||
            e.tag == kTileByteCounts)
            continue;   // the other layout's pointers, left over: they would point nowhere
        if ((e.tag == kJpegStream || e.tag == kJpegStreamLength) && !page.hasJpegStream) continue;
        if (IsDroppedPointer(e.tag, e.type)) continue;
        page.entries.push_back(e);
    }
    return kTiffOk;
}

bool HasImageDimensions(const TiffPage& page) {
    for (uint16_t tag : {kImageWidth, kImageLength}) {
        const TiffEntry* e = Find(page.entries, tag);
        uint32_t v = 0;
        if (e == nullptr || e->count != 1 || !ReadUnsigned(*e, 0, page.order, v) || v == 0) return false;
    }
    return true;
}

int32_t BuildPageTail(const TiffPage& page, ByteOrder target, uint32_t base,
                      std::vector<uint8_t>& tail, uint32_t& ifdOffset) {
    // Uncompressed or predicted samples wider than a byte are stored in the file's order:
    // moving them into a file of the other order would change the image.
    if (page.order != target && page.widestSample > 8) return kTiffPageUnsupported;
    tail.clear();
    const bool swap = page.order != target;
    // An upper bound of the tail, checked before anything is built.
    uint64_t estimate = 0;
    for (const TiffBlock& b : page.blocks) estimate += uint64_t(b.length) + 1;
    for (const TiffEntry& e : page.entries) estimate += uint64_t(e.bytes) + 1 + 12;
    estimate += uint64_t(page.blocks.size()) * 8 + page.jpegStream.length + 64;
    if (uint64_t(base) + estimate > kMaxDocument) return kTiffTooLarge;

    // Image data first, each block as it stands.
    std::vector<uint32_t> newOffsets(page.blocks.size(), 0);
    for (size_t i = 0; i < page.blocks.size(); ++i) {
        const TiffBlock& b = page.blocks[i];
        newOffsets[i] = base + uint32_t(tail.size());
        if (b.length != 0) tail.insert(tail.end(), page.source + b.offset, page.source + b.offset + b.length);
    }
    uint32_t newJpeg = 0;
    if (page.hasJpegStream) {
        Align(tail);
        newJpeg = base + uint32_t(tail.size());
        const uint8_t* s = page.source + page.jpegStream.offset;
        tail.insert(tail.end(), s, s + page.jpegStream.length);
    }
    Align(tail);

    // Values that do not fit in an entry, then the directory that points at them.
    std::vector<uint8_t> entries(page.entries.size() * 12, 0);
    std::vector<uint8_t> value;
    for (size_t k = 0; k < page.entries.size(); ++k) {
        const TiffEntry& e = page.entries[k];
        uint16_t type = e.type;
        uint32_t count = e.count;
        value.clear();
        auto putLongs = [&](size_t n, auto valueAt) {
            type = 4;
            count = uint32_t(n);
            value.resize(n * 4);
            for (size_t i = 0; i < n; ++i) Put32(&value[i * 4], valueAt(i), target);
        };
        if (e.tag == page.offsetsTag) {
            putLongs(newOffsets.size(), [&](size_t i) { return newOffsets[i]; });
        } else if (e.tag == page.countsTag) {
            putLongs(page.blocks.size(), [&](size_t i) { return page.blocks[i].length; });
        } else if (e.tag == kJpegStream) {
            putLongs(1, [&](size_t) { return newJpeg; });
        } else if (e.tag == kJpegStreamLength) {
            putLongs(1, [&](size_t) { return page.jpegStream.length; });
        } else {
            value.assign(e.value, e.value + e.bytes);
            uint32_t unit = SwapUnit(e.type);
            if (swap && unit > 1)
                for (size_t at = 0; at + unit <= value.size(); at += unit)
                    std::reverse(value.begin() + at, value.begin() + at + unit);
        }
        uint8_t* out = &entries[k * 12];
        Put16(out, e.tag, target);
        Put16(out + 2, type, target);
        Put32(out + 4, count, target);
        if (value.size() <= 4) {
            if (!value.empty()) std::memcpy(out + 8, value.data(), value.size());
        } else {
            Put32(out + 8, base + uint32_t(tail.size()), target);
            tail.insert(tail.end(), value.begin(), value.end());
            Align(tail);
        }
    }
    ifdOffset = base + uint32_t(tail.size());
    uint8_t word[4];
    Put16(word, uint16_t(page.entries.size()), target);
    tail.insert(tail.end(), word, word + 2);
    tail.insert(tail.end(), entries.begin(), entries.end());
    Put32(word, 0, target);
    tail.insert(tail.end(), word, word + 4);
    return kTiffOk;
}
