/*
 * Reads a TIFF page's header and its directories, one per call, into memory, bringing classic TIFF
 * and BigTIFF to one form with 32-bit counts and classic types. The source is opened and its
 * header parsed first, since byte order and directory geometry come from there. Values stay in the
 * file's byte order, so the lookups need that order again. ReadTiffDirectory leaves its entries
 * sorted by tag without duplicates, which FindEntry relies on. The caller's budget shrinks with
 * each table and out-of-line value read, and so bounds the total over several directories.
 */
#include "component/tiff_page.h"

#include <algorithm>
#include <cstring>

namespace {

// BigTIFF's 8-byte types and the classic types they are narrowed to.
uint16_t NarrowType(uint16_t type) {
    switch (type) {
    case kTypeLong8: return kTypeLong;
    case kTypeSLong8: return kTypeSLong;
    case kTypeIfd8: return kTypeIfd;
    // Zero means there is nothing to narrow; ReadEntry and ReadTiffDirectory both test for it.
    default: return 0;
    }
}

// 8-byte values into 4-byte ones of the same order; false when one does not fit.
bool Narrow(const std::vector<uint8_t>& wide, bool isSigned, ByteOrder order, std::vector<uint8_t>& out) {
    out.resize(wide.size() / 2);
    for (size_t i = 0; i * 8 < wide.size(); ++i) {
        uint64_t v = Get64(&wide[i * 8], order);
        // The same bits can pass or fail by sign: eight 0xFF bytes are -1 when signed and become
        // 0xFFFFFFFF, but are too large when unsigned.
        if (isSigned ? (int64_t(v) < INT32_MIN || int64_t(v) > INT32_MAX) : v > 0xFFFFFFFFu) return false;
        Put32(&out[i * 4], uint32_t(v), order);
    }
    return true;
}

}  // namespace

bool ReadTiffHeader(PageSource& source, TiffHeader& header) {
    uint8_t b[kBigHeaderBytes];
    // A file may be shorter than the BigTIFF header, so only the bytes it has are read, and the
    // parser is told how many.
    const size_t length = size_t(source.Size() < sizeof b ? source.Size() : sizeof b);
    return source.Read(0, b, length) && ParseTiffHeader(b, length, header);
}

TiffOutcome LoadTiffPage(const char* path, PageSource& source, TiffHeader& header) {
    if (!source.Open(path)) return Refused(kTiffPageUnreadable, TiffCheck::PageOpen);
    if (!ReadTiffHeader(source, header)) return Refused(kTiffPageInvalid, TiffCheck::Header);
    return {};
}

namespace {

// One entry's value, read from its field or from where the field points; BigTIFF's 8-byte
// types narrowed to classic ones.
TiffOutcome ReadEntry(PageSource& source, const TiffHeader& header, const RawEntry& raw, uint64_t& budget,
                      std::vector<uint8_t>& wide, TiffEntry& e) {
    const ByteOrder order = header.order;
    uint16_t type = raw.type;
    const uint16_t narrowed = header.big ? NarrowType(type) : 0;
    // Not zero, so the divisions below hold: ReadTiffDirectory skips types that have neither a
    // size nor a narrowed form.
    const uint32_t unit = narrowed ? 8 : TypeSize(type);
    const bool inField = raw.count <= GeometryOf(header.big).fieldBytes / unit;
    // Where the value lies comes first: one past the end is left out with its tag, whatever
    // its count, and only a value in the file is held to the bounds.
    if (!inField && (raw.count > source.Size() / unit || !InFile(raw.fieldNumber, raw.count * unit, source.Size())))
        return Refused(kTiffPageInvalid, TiffCheck::ValueOutside, raw.tag);
    if (raw.count > 0xFFFFFFFFu) return Refused(kTiffPageUnsupported, TiffCheck::WideValue, raw.tag);
    const uint64_t bytes = raw.count * unit;
    // An 8-byte value goes through the caller's scratch buffer and is narrowed from there; any
    // other is read straight into the entry.
    std::vector<uint8_t>& value = narrowed ? wide : e.value;
    if (inField) {
        value.resize(size_t(bytes));
        if (bytes) std::memcpy(value.data(), raw.field, size_t(bytes));
    } else {
        // Charged before the buffer is allocated, and at the size in the file: ten LONG8 values
        // cost 80 bytes though only 40 are kept. Values held in the field cost nothing here, as
        // the table has paid for them.
        if (bytes > budget) return Refused(kTiffPageInvalid, TiffCheck::Metadata, raw.tag);
        budget -= bytes;
        value.resize(size_t(bytes));
        if (!source.Read(raw.fieldNumber, value.data(), value.size()))
            return Refused(kTiffPageUnreadable, TiffCheck::PageRead, raw.tag);
    }
    if (narrowed) {
        if (!Narrow(wide, type == kTypeSLong8, order, e.value))
            return Refused(kTiffPageUnsupported, TiffCheck::WideValue, raw.tag);
        type = narrowed;
    }
    e.tag = raw.tag;
    e.type = type;
    e.count = uint32_t(raw.count);
    return {};
}

}  // namespace

TiffOutcome ReadTiffDirectory(PageSource& source, const TiffHeader& header, uint64_t offset, uint64_t& budget,
                              TiffDirectory& directory) {
    directory = TiffDirectory();
    directory.offset = offset;
    const ByteOrder order = header.order;
    const DirectoryGeometry& g = GeometryOf(header.big);
    uint8_t word[8];
    const TiffOutcome misplaced = Refused(kTiffPageInvalid, TiffCheck::DirectoryPlace);
    if (offset < kClassicHeaderBytes || !source.Read(offset, word, g.countBytes)) return misplaced;
    const uint64_t n = header.big ? Get64(word, order) : Get16(word, order);
    // A table not wholly in the file is no directory, however many entries it claims.
    if (n == 0 || n > source.Size() / g.entryBytes || !InFile(g.EntryAt(offset, 0), n * g.entryBytes, source.Size()))
        return misplaced;
    // A classic directory holds at most 65,535 entries; so may the copy.
    if (n > 0xFFFF) return Refused(kTiffPageUnsupported, TiffCheck::EntryCount);  // only BigTIFF holds more
    const uint64_t tableBytes = n * g.entryBytes;
    if (tableBytes > budget) return Refused(kTiffPageInvalid, TiffCheck::Metadata);
    budget -= tableBytes;
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (!source.Read(g.EntryAt(offset, 0), table.data(), table.size()))
        return Refused(kTiffPageUnreadable, TiffCheck::PageRead);
    // One past the link field; the planner uses offset and end to detect directories that share
    // bytes.
    directory.end = offset + g.Bytes(n);
    // A link that cannot be read does not fail the directory: next keeps its initial value.
    if (source.Read(g.LinkAt(offset, n), word, g.linkBytes))
        directory.next = header.big ? Get64(word, order) : Get32(word, order);

    directory.entries.reserve(size_t(n));
    std::vector<uint8_t> wide;
    for (uint64_t i = 0; i < n; ++i) {
        const RawEntry raw = DecodeEntry(&table[size_t(i * g.entryBytes)], order, header.big);
        if (TypeSize(raw.type) == 0 && !(header.big && NarrowType(raw.type))) {
            directory.unknown.push_back({raw.tag, raw.type});  // readers skip it too
            continue;
        }
        TiffEntry e;
        // Only a value outside the file costs just its own entry; any other failure gives up the
        // directory. Such an entry is refused before the budget is charged.
        if (TiffOutcome r = ReadEntry(source, header, raw, budget, wide, e); Failed(r)) {
            if (r.check != TiffCheck::ValueOutside) return r;
            directory.outside.push_back({raw.tag, raw.type});
            continue;
        }
        directory.entries.push_back(std::move(e));
    }
    std::vector<TiffEntry>& entries = directory.entries;
    // Stable, so entries of equal tag stay in file order and the unique step below keeps the first
    // of them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // Has to run before the erase, while the duplicates are still there. Three entries of one tag
    // are noted twice, each time with the type of the later one that is dropped.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].tag == entries[i - 1].tag) directory.repeated.push_back({entries[i].tag, entries[i].type});
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TiffEntry& a, const TiffEntry& b) { return a.tag == b.tag; }),
                  entries.end());
    return {};
}

const TiffEntry* FindEntry(const TiffDirectory& directory, uint16_t tag) {
    auto it = std::lower_bound(directory.entries.begin(), directory.entries.end(), tag,
                               [](const TiffEntry& e, uint16_t t) { return e.tag < t; });
    // The pointer leads into directory.entries and holds only while that vector is unchanged.
    return it != directory.entries.end() && it->tag == tag ? &*it : nullptr;
}

bool EntryNumber(const TiffEntry& e, uint32_t i, ByteOrder order, uint32_t& out) {
    // On false, here or for a type not listed below, out is left untouched.
    if (i >= e.count) return false;
    switch (e.type) {
    case kTypeByte: out = e.value[i]; return true;
    case kTypeShort: out = Get16(&e.value[size_t(i) * 2], order); return true;
    case kTypeLong:
    case kTypeIfd: out = Get32(&e.value[size_t(i) * 4], order); return true;
    default: return false;
    }
}

bool EntryValueOr(const TiffDirectory& directory, uint16_t tag, ByteOrder order, uint32_t otherwise, uint32_t& value) {
    const TiffEntry* e = FindEntry(directory, tag);
    if (e == nullptr) {
        value = otherwise;
        return true;
    }
    // The fallback is for a missing tag only. An entry that is present but empty, or of a type
    // EntryNumber does not read, gives false, so callers can tell a bad value from an absent one.
    return e->count >= 1 && EntryNumber(*e, 0, order, value);
}
