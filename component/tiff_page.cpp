#include "component/tiff_page.h"

#include <algorithm>
#include <cstring>

namespace {

// BigTIFF's 8-byte types and the classic types they are narrowed to.
uint16_t NarrowType(uint16_t type) {
    switch (type) {
    case 16: return 4;   // LONG8 -> LONG
    case 17: return 9;   // SLONG8 -> SLONG
    case 18: return 13;  // IFD8 -> IFD
    default: return 0;
    }
}

uint64_t Get64(const uint8_t* p, ByteOrder order) {
    uint64_t hi = Get32(p + (order == ByteOrder::Little ? 4 : 0), order);
    uint64_t lo = Get32(p + (order == ByteOrder::Little ? 0 : 4), order);
    return hi << 32 | lo;
}

// 8-byte values into 4-byte ones of the same order; false when one does not fit.
bool Narrow(const std::vector<uint8_t>& wide, bool isSigned, ByteOrder order, std::vector<uint8_t>& out) {
    out.resize(wide.size() / 2);
    for (size_t i = 0; i * 8 < wide.size(); ++i) {
        uint64_t v = Get64(&wide[i * 8], order);
        if (isSigned ? (int64_t(v) < INT32_MIN || int64_t(v) > INT32_MAX) : v > 0xFFFFFFFFu) return false;
        Put32(&out[i * 4], uint32_t(v), order);
    }
    return true;
}

}  // namespace

bool ParseTiffHeader(const uint8_t* bytes, size_t size, ByteOrder& order, uint32_t& firstIfd) {
    if (bytes == nullptr || size < 8) return false;
    if (bytes[0] == 'I' && bytes[1] == 'I') order = ByteOrder::Little;
    else if (bytes[0] == 'M' && bytes[1] == 'M')
        order = ByteOrder::Big;
    else
        return false;
    if (Get16(bytes + 2, order) != 42) return false;
    firstIfd = Get32(bytes + 4, order);
    return true;
}

bool ReadTiffHeader(PageSource& source, TiffHeader& header) {
    uint8_t b[16];
    if (!source.Read(0, b, 8)) return false;
    if (b[0] == 'I' && b[1] == 'I') header.order = ByteOrder::Little;
    else if (b[0] == 'M' && b[1] == 'M')
        header.order = ByteOrder::Big;
    else
        return false;
    const uint16_t version = Get16(b + 2, header.order);
    if (version == 42) {
        header.big = false;
        header.first = Get32(b + 4, header.order);
        return true;
    }
    // BigTIFF: the size of an offset (8), a reserved 0, then the first directory.
    if (version != 43 || Get16(b + 4, header.order) != 8 || Get16(b + 6, header.order) != 0) return false;
    if (!source.Read(8, b + 8, 8)) return false;
    header.big = true;
    header.first = Get64(b + 8, header.order);
    return true;
}

int32_t ReadTiffDirectory(PageSource& source, const TiffHeader& header, uint64_t offset, uint64_t& budget,
                          TiffDirectory& directory) {
    directory = TiffDirectory();
    directory.offset = offset;
    const ByteOrder order = header.order;
    const uint32_t countBytes = header.big ? 8 : 2, entryBytes = header.big ? 20 : 12, inlineBytes = header.big ? 8 : 4;
    uint8_t word[8];
    if (offset < 8 || !source.Read(offset, word, countBytes)) return kTiffPageInvalid;
    const uint64_t n = header.big ? Get64(word, order) : Get16(word, order);
    // A classic directory holds at most 65,535 entries; so may the copy.
    if (n > 0xFFFF) return kTiffPageUnsupported;  // only a BigTIFF directory holds more
    if (n == 0 || !InFile(offset + countBytes, n * entryBytes, source.Size())) return kTiffPageInvalid;
    const uint64_t tableBytes = n * entryBytes;
    if (tableBytes > budget) return kTiffPageInvalid;
    budget -= tableBytes;
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (!source.Read(offset + countBytes, table.data(), table.size())) return kTiffPageUnreadable;
    directory.end = offset + countBytes + tableBytes + (header.big ? 8 : 4);
    if (source.Read(offset + countBytes + tableBytes, word, header.big ? 8 : 4))
        directory.next = header.big ? Get64(word, order) : Get32(word, order);

    directory.entries.reserve(size_t(n));
    std::vector<uint8_t> wide;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* p = &table[size_t(i * entryBytes)];
        TiffEntry e;
        e.tag = Get16(p, order);
        uint16_t type = Get16(p + 2, order);
        const uint64_t count = header.big ? Get64(p + 4, order) : Get32(p + 4, order);
        const uint8_t* field = p + (header.big ? 12 : 8);
        uint16_t narrowed = header.big ? NarrowType(type) : 0;
        uint32_t unit = narrowed ? 8 : TypeSize(type);
        if (unit == 0) continue;  // unknown type: readers skip it too
        if (count > 0xFFFFFFFFu) return kTiffPageUnsupported;
        const uint64_t bytes = count * unit;
        if (bytes > budget) return kTiffPageInvalid;
        std::vector<uint8_t>& value = narrowed ? wide : e.value;
        value.resize(size_t(bytes));
        if (bytes <= inlineBytes) {
            if (bytes) std::memcpy(value.data(), field, size_t(bytes));
        } else {
            const uint64_t at = header.big ? Get64(field, order) : Get32(field, order);
            if (!InFile(at, bytes, source.Size())) return kTiffPageInvalid;
            budget -= bytes;
            if (!source.Read(at, value.data(), value.size())) return kTiffPageUnreadable;
        }
        if (narrowed) {
            if (!Narrow(wide, type == 17, order, e.value)) return kTiffPageUnsupported;
            type = narrowed;
        }
        e.type = type;
        e.count = uint32_t(count);
        directory.entries.push_back(std::move(e));
    }
    std::stable_sort(directory.entries.begin(), directory.entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    directory.entries.erase(std::unique(directory.entries.begin(), directory.entries.end(),
                                        [](const TiffEntry& a, const TiffEntry& b) { return a.tag == b.tag; }),
                            directory.entries.end());
    return kTiffOk;
}

const TiffEntry* FindEntry(const TiffDirectory& directory, uint16_t tag) {
    auto it = std::lower_bound(directory.entries.begin(), directory.entries.end(), tag,
                               [](const TiffEntry& e, uint16_t t) { return e.tag < t; });
    return it != directory.entries.end() && it->tag == tag ? &*it : nullptr;
}

bool EntryNumber(const TiffEntry& e, uint32_t i, ByteOrder order, uint32_t& out) {
    if (i >= e.count) return false;
    switch (e.type) {
    case 1: out = e.value[i]; return true;
    case 3: out = Get16(&e.value[size_t(i) * 2], order); return true;
    case 4:
    case 13: out = Get32(&e.value[size_t(i) * 4], order); return true;
    default: return false;
    }
}

bool EntryValueOr(const TiffDirectory& directory, uint16_t tag, ByteOrder order, uint32_t otherwise, uint32_t& value) {
    const TiffEntry* e = FindEntry(directory, tag);
    if (e == nullptr) {
        value = otherwise;
        return true;
    }
    return e->count >= 1 && EntryNumber(*e, 0, order, value);
}
