#include "component/tiff_chain.h"

#include <vector>

#include "component/tiff_file.h"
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
    case 273: case 324:                 // StripOffsets, TileOffsets
    case 513: case 519: case 520: case 521:  // JPEG stream and tables
    case 330: case 400:                 // SubIFDs, GlobalParametersIFD
    case 34665: case 34853: case 40965: // Exif, GPS, Interoperability directories
        return true;
    default:
        return type == 13;
    }
}

// True when the entry's values, or what they point at, may lie over the note.
bool EntryCoversNote(std::FILE* file, uint32_t size, ByteOrder order, const uint8_t* entry) {
    uint16_t tag = Get16(entry, order);
    uint16_t type = Get16(entry + 2, order);
    uint32_t count = Get32(entry + 4, order);
    uint32_t unit = TypeSize(type);
    uint32_t field = Get32(entry + 8, order);
    if (unit == 0) return field < kNoteEnd;   // unknown size: the field may be an offset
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
            if (!ReadAt(file, uint32_t(field + done), chunk, length)) return true;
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

bool DirectoryCoversNote(std::FILE* file, uint32_t size, ByteOrder order, uint32_t offset, uint16_t count,
                         std::vector<uint8_t>& entries) {
    if (CoversNote(offset, 2 + 12ull * count + 4)) return true;
    entries.resize(12u * count);
    if (!ReadAt(file, offset + 2u, entries.data(), entries.size())) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (EntryCoversNote(file, size, order, &entries[12u * i])) return true;
    return false;
}

}  // namespace

bool ReadLink(std::FILE* file, uint32_t size, ByteOrder order, uint32_t offset, uint16_t& count,
              uint32_t& next) {
    uint8_t word[4];
    if (offset < 8 || !InFile(offset, 2, size) || !ReadAt(file, offset, word, 2)) return false;
    count = Get16(word, order);
    if (count == 0 || !InFile(offset + 2u, uint64_t(count) * 12 + 4, size)) return false;
    if (!ReadAt(file, offset + 2u + 12u * count, word, 4)) return false;
    next = Get32(word, order);
    return true;
}

// A cycle ends the walk: the saved offset jumps ahead in doubling steps, so any loop
// comes back to it.
bool WalkToLastDirectory(std::FILE* file, uint32_t size, ByteOrder order, uint32_t first, bool checkNote,
                         uint32_t& last, uint16_t& lastCount, bool& noteFree) {
    noteFree = checkNote;
    std::vector<uint8_t> entries;
    uint32_t offset = first, saved = first, power = 1, steps = 0;
    for (uint32_t pages = 0; pages < kMaxPages; ++pages) {
        uint16_t count;
        uint32_t next;
        if (!ReadLink(file, size, order, offset, count, next)) return false;
        if (noteFree && DirectoryCoversNote(file, size, order, offset, count, entries)) noteFree = false;
        if (next == 0) {
            last = offset;
            lastCount = count;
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
