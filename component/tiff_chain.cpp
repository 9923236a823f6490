#include "component/tiff_chain.h"

#include <vector>

#include "component/tiff_note.h"
#include "component/tiff_page.h"
#include "component/tiff_plan.h"

namespace {

// The most directories of a chain that are followed; image blocks and pointers of one
// entry are bounded by kMaxBlocks.
constexpr uint32_t kMaxPages = 1u << 20;

// [at, at + length) reaches into the note.
bool CoversNote(uint64_t at, uint64_t length) {
    return at < kNoteEnd && at + length > kNoteAt;
}

constexpr DirectoryGeometry kGeometry = kClassicGeometry;

// True when the entry's values, or what they point at, may lie over the note. The extent of
// pointed-at data is not in the entry, so a pointer that starts before the note's end counts
// as covering it.
bool EntryCoversNote(const ChainFile& c, const uint8_t* entry) {
    const RawEntry e = DecodeEntry(entry, c.order, false);
    const uint32_t unit = TypeSize(e.type);
    const uint32_t field = uint32_t(e.fieldNumber);
    if (unit == 0) return field < kNoteEnd;  // unknown size: the field may be an offset
    const uint64_t bytes = e.count * unit;
    if (bytes > kGeometry.fieldBytes && CoversNote(field, bytes)) return true;
    const PointerKind kind = PointerKindOf(e.tag, e.type);
    if (!PointsAtData(kind)) return false;
    if (e.type != kTypeShort && e.type != kTypeLong && e.type != kTypeIfd) return true;
    if (bytes > kGeometry.fieldBytes && !InFile(field, bytes, c.size)) return true;
    const bool directory = kind == PointerKind::Directory;
    uint8_t chunk[1024];
    for (uint64_t done = 0; done < bytes;) {
        const uint8_t* values = e.field;
        size_t length = size_t(bytes - done < sizeof chunk ? bytes - done : sizeof chunk);
        if (bytes > kGeometry.fieldBytes) {
            if (!c.file.ReadAt(uint32_t(field + done), chunk, length)) return true;
            values = chunk;
        }
        for (size_t at = 0; at < length; at += unit) {
            uint32_t pointer = unit == 2 ? Get16(values + at, c.order) : Get32(values + at, c.order);
            if (pointer < kNoteEnd && !(directory && pointer == 0)) return true;
        }
        done += length;
    }
    return false;
}

bool DirectoryCoversNote(const ChainFile& c, uint32_t offset, uint16_t count, std::vector<uint8_t>& entries) {
    if (CoversNote(offset, kGeometry.Bytes(count))) return true;
    entries.resize(kGeometry.entryBytes * count);
    if (!c.file.ReadAt(uint32_t(kGeometry.EntryAt(offset, 0)), entries.data(), entries.size())) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (EntryCoversNote(c, &entries[kGeometry.entryBytes * i])) return true;
    return false;
}

// [at, at + length) reaches into the 4 bytes at `link`.
bool CoversLink(uint64_t at, uint64_t length, uint32_t link) {
    return at < uint64_t(link) + 4 && at + length > link;
}

// The index-th value of a SHORT, LONG or IFD entry, inline or out of line.
bool EntryValue(const ChainFile& c, const RawEntry& e, uint32_t index, uint32_t& value) {
    if ((e.type != kTypeShort && e.type != kTypeLong && e.type != kTypeIfd) || index >= e.count) return false;
    const uint32_t unit = TypeSize(e.type);
    const uint8_t* at = e.field + uint64_t(index) * unit;
    uint8_t word[4];
    if (e.count * unit > kGeometry.fieldBytes) {
        const uint64_t offset = e.fieldNumber + uint64_t(index) * unit;
        if (!InFile(offset, unit, c.size) || !c.file.ReadAt(uint32_t(offset), word, unit)) return false;
        at = word;
    }
    value = unit == 2 ? Get16(at, c.order) : Get32(at, c.order);
    return true;
}

// Image blocks: each offset with its byte count.
bool BlocksCoverLink(const ChainFile& c, const RawEntry& offsets, const RawEntry& counts, uint32_t link) {
    const uint64_t n = offsets.count;
    if (n > kMaxBlocks || counts.count < n) return true;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at, length;
        if (!EntryValue(c, offsets, i, at) || !EntryValue(c, counts, i, length)) return true;
        if (CoversLink(at, length, link)) return true;
    }
    return false;
}

// Data of unknown extent: only where each value starts can be told.
bool PointersCoverLink(const ChainFile& c, const RawEntry& e, uint32_t link) {
    if (e.count > kMaxBlocks) return true;
    for (uint32_t v = 0; v < e.count; ++v) {
        uint32_t pointer;
        if (!EntryValue(c, e, v, pointer)) return true;
        if (CoversLink(pointer, 1, link)) return true;
    }
    return false;
}

// How far the directories that entries point at are followed below one directory of the chain.
struct SubWalk {
    uint32_t link;
    int depth;         // of the directory being checked; the chain's own are at 0
    uint32_t& budget;  // directories still to be read below the chain's directory
};

bool DirectoryCoversLink(const ChainFile& c, uint32_t offset, uint16_t count, bool isLast, const SubWalk& walk);

// The directories that a SubIFDs, EXIF or other directory entry names, and those chained
// after a SubIFD, with all they use, as a reader of the page follows them. One that cannot be
// read is no directory, and only its start is told; more of them or deeper than a page may
// have cannot be told.
bool SubDirectoriesCoverLink(const ChainFile& c, const RawEntry& e, const SubWalk& walk) {
    if (e.count > kMaxBlocks) return true;
    for (uint32_t v = 0; v < e.count; ++v) {
        uint32_t at;
        if (!EntryValue(c, e, v, at)) return true;
        for (int depth = walk.depth + 1; at != 0; ++depth) {
            if (CoversLink(at, 1, walk.link)) return true;
            const DirectoryLink sub = ReadLink(c, at);
            if (!sub.ok) break;
            if (depth > kMaxDirectoryDepth || walk.budget == 0) return true;
            --walk.budget;
            if (DirectoryCoversLink(c, at, sub.count, false, {walk.link, depth, walk.budget})) return true;
            at = e.tag == kTagSubIfds ? sub.next : 0;
        }
    }
    return false;
}

bool DirectoryCoversLink(const ChainFile& c, uint32_t offset, uint16_t count, bool isLast, const SubWalk& walk) {
    const uint32_t link = walk.link;
    // The last directory's own link is what is rewritten; any other directory ends with its link.
    if (CoversLink(offset, kGeometry.Bytes(count) - (isLast ? kGeometry.linkBytes : 0), link)) return true;
    std::vector<uint8_t> entries(kGeometry.entryBytes * count);
    if (!c.file.ReadAt(uint32_t(kGeometry.EntryAt(offset, 0)), entries.data(), entries.size())) return true;
    RawEntry blockOffsets[2], blockCounts[2];  // strips, tiles; valid where hasOffsets, hasCounts say
    bool hasOffsets[2] = {false, false}, hasCounts[2] = {false, false};
    for (uint32_t i = 0; i < count; ++i) {
        const RawEntry e = DecodeEntry(&entries[kGeometry.entryBytes * i], c.order, false);
        const uint32_t unit = TypeSize(e.type);
        if (unit == 0) {  // unknown size: the field may be an offset
            if (CoversLink(e.fieldNumber, 1, link)) return true;
            continue;
        }
        const uint64_t bytes = e.count * unit;
        if (bytes > kGeometry.fieldBytes && CoversLink(e.fieldNumber, bytes, link)) return true;
        const bool tiles = e.tag == kTagTileOffsets || e.tag == kTagTileByteCounts;
        switch (PointerKindOf(e.tag, e.type)) {
        case PointerKind::BlockOffsets: blockOffsets[tiles] = e, hasOffsets[tiles] = true; break;
        case PointerKind::BlockCounts: blockCounts[tiles] = e, hasCounts[tiles] = true; break;
        case PointerKind::JpegStream:
        case PointerKind::JpegTable:
            if (PointersCoverLink(c, e, link)) return true;
            break;
        case PointerKind::Directory:
            if (SubDirectoriesCoverLink(c, e, walk)) return true;
            break;
        default: break;
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (!hasOffsets[k]) continue;
        if (!hasCounts[k]) return true;
        if (BlocksCoverLink(c, blockOffsets[k], blockCounts[k], link)) return true;
    }
    return false;
}

}  // namespace

// Visits the directories of the chain from `first` in order, until `visit` says stop
// (false) or the chain ends, which the result names. A loop, a broken link or too many
// directories fail. A cycle is caught because the saved offset jumps ahead in doubling
// steps, so any loop comes back to it.
namespace {
template <typename Visit>
ChainEnd WalkChain(const ChainFile& c, uint32_t first, Visit visit) {
    uint32_t offset = first, saved = first, power = 1, steps = 0;
    for (uint32_t pages = 0; pages < kMaxPages; ++pages) {
        const DirectoryLink link = ReadLink(c, offset);
        if (!link.ok) return {};
        if (!visit(offset, link.count) || link.next == 0) return {true, offset, link.count, false};
        if (link.next == saved) return {};
        offset = link.next;
        if (++steps == power) {
            saved = offset;
            power *= 2;
            steps = 0;
        }
    }
    return {};
}
}  // namespace

bool LinkIsFree(const ChainFile& c, uint32_t first, uint32_t last) {
    const DirectoryLink lastLink = ReadLink(c, last);
    if (!lastLink.ok) return false;
    const uint32_t link = uint32_t(kGeometry.LinkAt(last, lastLink.count));
    bool free = true;
    const ChainEnd end = WalkChain(c, first, [&](uint32_t offset, uint16_t count) {
        uint32_t budget = kMaxPageDirectories - 1;  // the page's own directory is one
        if (DirectoryCoversLink(c, offset, count, offset == last, {link, 0, budget})) free = false;
        return free && offset != last;
    });
    return end.ok && free && end.last == last;
}

DirectoryLink ReadLink(const ChainFile& c, uint32_t offset) {
    uint8_t word[4];
    if (offset < kClassicHeaderBytes || !InFile(offset, kGeometry.countBytes, c.size) ||
        !c.file.ReadAt(offset, word, kGeometry.countBytes))
        return {};
    const uint16_t count = Get16(word, c.order);
    if (count == 0 || !InFile(offset, kGeometry.Bytes(count), c.size)) return {};
    if (!c.file.ReadAt(uint32_t(kGeometry.LinkAt(offset, count)), word, kGeometry.linkBytes)) return {};
    return {true, count, Get32(word, c.order)};
}

ChainEnd WalkToLastDirectory(const ChainFile& c, uint32_t first, bool checkNote) {
    bool noteFree = checkNote;
    std::vector<uint8_t> entries;
    ChainEnd end = WalkChain(c, first, [&](uint32_t offset, uint16_t count) {
        if (noteFree && DirectoryCoversNote(c, offset, count, entries)) noteFree = false;
        return true;
    });
    end.noteFree = end.ok && noteFree;
    return end;
}
