#include "component/tiff_chain.h"

#include <vector>

#include "component/tiff_note.h"

namespace {

constexpr uint32_t kMaxPages = 1u << 20;

// [at, at + length) reaches into the note.
bool CoversNote(uint64_t at, uint64_t length) {
    return at < kNoteEnd && at + length > kNoteAt;
}

// Tags whose values are offsets of data of their own: image blocks, old-style JPEG
// tables and streams, and other directories. Their extent is not in the entry, so a
// pointer that starts before the note's end counts as covering it.
bool IsOffsetTag(uint16_t tag, uint16_t type) {
    switch (tag) {
    case 273:
    case 324:  // StripOffsets, TileOffsets
    case 513:
    case 519:
    case 520:
    case 521:  // JPEG stream and tables
    case 330:
    case 400:  // SubIFDs, GlobalParametersIFD
    case 34665:
    case 34853:
    case 40965:  // Exif, GPS, Interoperability directories
        return true;
    default: return type == 13;
    }
}

// True when the entry's values, or what they point at, may lie over the note.
bool EntryCoversNote(LayerFile& file, uint32_t size, ByteOrder order, const uint8_t* entry) {
    uint16_t tag = Get16(entry, order);
    uint16_t type = Get16(entry + 2, order);
    uint32_t count = Get32(entry + 4, order);
    uint32_t unit = TypeSize(type);
    uint32_t field = Get32(entry + 8, order);
    if (unit == 0) return field < kNoteEnd;  // unknown size: the field may be an offset
    uint64_t bytes = uint64_t(count) * unit;
    if (bytes > 4 && CoversNote(field, bytes)) return true;
    if (!IsOffsetTag(tag, type)) return false;
    if (type != 3 && type != 4 && type != 13) return true;
    if (bytes > 4 && !InFile(field, bytes, size)) return true;
    const bool directory = !(tag == 273 || tag == 324 || (tag >= 513 && tag <= 521));
    uint8_t chunk[1024];
    for (uint64_t done = 0; done < bytes;) {
        const uint8_t* values = entry + 8;
        size_t length = size_t(bytes - done < sizeof chunk ? bytes - done : sizeof chunk);
        if (bytes > 4) {
            if (!file.ReadAt(uint32_t(field + done), chunk, length)) return true;
            values = chunk;
        }
        for (size_t at = 0; at < length; at += unit) {
            uint32_t pointer = unit == 2 ? Get16(values + at, order) : Get32(values + at, order);
            if (pointer < kNoteEnd && !(directory && pointer == 0)) return true;
        }
        done += length;
    }
    return false;
}

bool DirectoryCoversNote(LayerFile& file, uint32_t size, ByteOrder order, uint32_t offset, uint16_t count,
                         std::vector<uint8_t>& entries) {
    if (CoversNote(offset, 2 + 12ull * count + 4)) return true;
    entries.resize(12u * count);
    if (!file.ReadAt(offset + 2u, entries.data(), entries.size())) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (EntryCoversNote(file, size, order, &entries[12u * i])) return true;
    return false;
}

// [at, at + length) reaches into the 4 bytes at `link`.
bool CoversLink(uint64_t at, uint64_t length, uint32_t link) {
    return at < uint64_t(link) + 4 && at + length > link;
}

// The index-th value of a SHORT or LONG entry, inline or out of line.
bool EntryValue(LayerFile& file, uint32_t size, ByteOrder order, const uint8_t* entry, uint32_t index,
                uint32_t& value) {
    const uint16_t type = Get16(entry + 2, order);
    const uint32_t count = Get32(entry + 4, order);
    if ((type != 3 && type != 4) || index >= count) return false;
    const uint32_t unit = type == 3 ? 2 : 4;
    const uint8_t* at = entry + 8 + uint64_t(index) * unit;
    uint8_t word[4];
    if (uint64_t(count) * unit > 4) {
        const uint64_t offset = uint64_t(Get32(entry + 8, order)) + uint64_t(index) * unit;
        if (!InFile(offset, unit, size) || !file.ReadAt(uint32_t(offset), word, unit)) return false;
        at = word;
    }
    value = unit == 2 ? Get16(at, order) : Get32(at, order);
    return true;
}

// Image blocks: each offset with its byte count.
bool BlocksCoverLink(LayerFile& file, uint32_t size, ByteOrder order, const uint8_t* offsets, const uint8_t* counts,
                     uint32_t link) {
    const uint32_t n = Get32(offsets + 4, order);
    if (n > kMaxPages || Get32(counts + 4, order) < n) return true;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at, length;
        if (!EntryValue(file, size, order, offsets, i, at) || !EntryValue(file, size, order, counts, i, length))
            return true;
        if (CoversLink(at, length, link)) return true;
    }
    return false;
}

bool DirectoryCoversLink(LayerFile& file, uint32_t size, ByteOrder order, uint32_t offset, uint16_t count, bool isLast,
                         uint32_t link, std::vector<uint8_t>& entries) {
    // The last directory's own link is what is rewritten; any other directory ends with its link.
    if (CoversLink(offset, 2 + 12ull * count + (isLast ? 0 : 4), link)) return true;
    entries.resize(12u * count);
    if (!file.ReadAt(offset + 2u, entries.data(), entries.size())) return true;
    const uint8_t* blockOffsets[2] = {nullptr, nullptr};  // strips, tiles
    const uint8_t* blockCounts[2] = {nullptr, nullptr};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = &entries[12u * i];
        const uint16_t tag = Get16(entry, order);
        const uint16_t type = Get16(entry + 2, order);
        const uint32_t n = Get32(entry + 4, order);
        const uint32_t unit = TypeSize(type);
        const uint32_t field = Get32(entry + 8, order);
        if (unit == 0) {  // unknown size: the field may be an offset
            if (CoversLink(field, 1, link)) return true;
            continue;
        }
        const uint64_t bytes = uint64_t(n) * unit;
        if (bytes > 4 && CoversLink(field, bytes, link)) return true;
        if (tag == 273 || tag == 324) {
            blockOffsets[tag == 324] = entry;
        } else if (tag == 279 || tag == 325) {
            blockCounts[tag == 325] = entry;
        } else if (IsOffsetTag(tag, type)) {
            // Data of unknown extent: only where it starts can be told.
            if (n > kMaxPages) return true;
            for (uint32_t v = 0; v < n; ++v) {
                uint32_t pointer;
                if (!EntryValue(file, size, order, entry, v, pointer)) return true;
                if (CoversLink(pointer, 1, link)) return true;
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (blockOffsets[k] == nullptr) continue;
        if (blockCounts[k] == nullptr) return true;
        if (BlocksCoverLink(file, size, order, blockOffsets[k], blockCounts[k], link)) return true;
    }
    return false;
}

}  // namespace

// Visits the directories of the chain from `first` in order, until `visit` says stop
// (false) or the chain ends; `end` is the directory where it stopped. A loop, a broken
// link or too many directories fail. A cycle is caught because the saved offset jumps
// ahead in doubling steps, so any loop comes back to it.
namespace {
template <typename Visit>
bool WalkChain(LayerFile& file, uint32_t size, ByteOrder order, uint32_t first, uint32_t& end, uint16_t& endCount,
               Visit visit) {
    uint32_t offset = first, saved = first, power = 1, steps = 0;
    for (uint32_t pages = 0; pages < kMaxPages; ++pages) {
        uint16_t count;
        uint32_t next;
        if (!ReadLink(file, size, order, offset, count, next)) return false;
        if (!visit(offset, count) || next == 0) {
            end = offset;
            endCount = count;
            return true;
        }
        if (next == saved) return false;
        offset = next;
        if (++steps == power) {
            saved = offset;
            power *= 2;
            steps = 0;
        }
    }
    return false;
}
}  // namespace

bool LinkIsFree(LayerFile& file, uint32_t size, ByteOrder order, uint32_t first, uint32_t last) {
    std::vector<uint8_t> entries;
    uint16_t lastCount;
    uint32_t lastNext;
    if (!ReadLink(file, size, order, last, lastCount, lastNext)) return false;
    const uint32_t link = last + 2u + 12u * lastCount;
    bool free = true;
    uint32_t end;
    uint16_t endCount;
    bool walked = WalkChain(file, size, order, first, end, endCount, [&](uint32_t offset, uint16_t count) {
        if (DirectoryCoversLink(file, size, order, offset, count, offset == last, link, entries)) free = false;
        return free && offset != last;
    });
    return walked && free && end == last;
}

bool ReadLink(LayerFile& file, uint32_t size, ByteOrder order, uint32_t offset, uint16_t& count, uint32_t& next) {
    uint8_t word[4];
    if (offset < 8 || !InFile(offset, 2, size) || !file.ReadAt(offset, word, 2)) return false;
    count = Get16(word, order);
    if (count == 0 || !InFile(offset + 2u, uint64_t(count) * 12 + 4, size)) return false;
    if (!file.ReadAt(offset + 2u + 12u * count, word, 4)) return false;
    next = Get32(word, order);
    return true;
}

bool WalkToLastDirectory(LayerFile& file, uint32_t size, ByteOrder order, uint32_t first, bool checkNote,
                         uint32_t& last, uint16_t& lastCount, bool& noteFree) {
    noteFree = checkNote;
    std::vector<uint8_t> entries;
    return WalkChain(file, size, order, first, last, lastCount, [&](uint32_t offset, uint16_t count) {
        if (noteFree && DirectoryCoversNote(file, size, order, offset, count, entries)) noteFree = false;
        return true;
    });
}
